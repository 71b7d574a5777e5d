#include "platform/DataControlClipboard.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/WaylandConnection.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace kv {

namespace {

constexpr size_t kMaxWriters = 32;
const char* const kHintType = "x-kde-passwordManagerHint";

// X11 selection targets that are no data of their own (XWayland may list them).
bool MetaTarget(const std::string& mime) {
    for (const char* meta : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR"})
        if (mime == meta) return true;
    return false;
}

// A window asking for one of these pastes the text; the hint alone is a clipboard manager's.
bool TextType(const std::string& mime) { return mime != kHintType; }

DataControlClipboard::Types TextTypes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return {{"text/plain;charset=utf-8", utf8},
            {"text/plain", utf8},
            {"UTF8_STRING", utf8},
            {"TEXT", utf8},
            {"STRING", text.toLatin1()},
            // Clipboard managers keep a history: this text is the user's to type, not to remember.
            {kHintType, QByteArrayLiteral("secret")}};
}

// A write to a pipe whose reader left raises SIGPIPE, which would end the program: held
// back for this write, and taken off if it came.
ssize_t WriteNoSignal(int fd, const char* data, size_t size) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = ::write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE) {
        const timespec zero{};
        sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

}  // namespace

// A pipe end and the notifier that watches it, both let go of together.
struct WatchedPipe {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    WatchedPipe() = default;
    WatchedPipe(const WatchedPipe&) = delete;
    WatchedPipe& operator=(const WatchedPipe&) = delete;
    ~WatchedPipe() {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (fd >= 0) ::close(fd);
    }
};

struct DataControlClipboard::Reader : WatchedPipe {
    std::string mime;
    QByteArray data;
    bool done = false;
    bool keep = false;
};

struct DataControlClipboard::Writer : WatchedPipe {
    int id = 0;
    QByteArray data;
    qsizetype written = 0;
};

struct DataControlClipboard::Source {
    DataControlClipboard* owner = nullptr;
    zwlr_data_control_source_v1* proxy = nullptr;
    Types types;
    bool typed = false;
    ~Source() {
        if (proxy) zwlr_data_control_source_v1_destroy(proxy);
    }
};

DataControlClipboard::DataControlClipboard() : wayland_(std::make_unique<WaylandConnection>()) {
    if (!wayland_->Connected()) return;
    manager_ = static_cast<zwlr_data_control_manager_v1*>(wayland_->Bind(&zwlr_data_control_manager_v1_interface, 1));
    if (!manager_) return;
    seat_ = static_cast<wl_seat*>(wayland_->Bind(&wl_seat_interface, 1));
    if (!seat_) return;

    static const zwlr_data_control_offer_v1_listener offerListener = {
        [](void* data, zwlr_data_control_offer_v1* offer, const char* mime) {
            auto* self = static_cast<DataControlClipboard*>(data);
            self->offers_[offer].push_back(mime);
        }};
    static const zwlr_data_control_device_v1_listener deviceListener = {
        // data_offer: its types follow, then the selection event that names it.
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            auto* self = static_cast<DataControlClipboard*>(data);
            self->offers_[offer];
            zwlr_data_control_offer_v1_add_listener(offer, &offerListener, self);
        },
        // selection: the previous offer is done with (a read already asked for goes on).
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            auto* self = static_cast<DataControlClipboard*>(data);
            if (self->selection_ && self->selection_ != offer) {
                self->offers_.erase(self->selection_);
                zwlr_data_control_offer_v1_destroy(self->selection_);
            }
            self->selection_ = offer;
        },
        // finished: the device is no longer valid (the seat went away).
        [](void* data, zwlr_data_control_device_v1* device) {
            auto* self = static_cast<DataControlClipboard*>(data);
            zwlr_data_control_device_v1_destroy(device);
            self->device_ = nullptr;
        },
        // primary_selection (version 2, not bound): never sent.
        [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            if (offer) zwlr_data_control_offer_v1_destroy(offer);
        }};
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
    // The selection held now comes with the answer.
    wayland_->Roundtrip();
    wayland_->Watch();
}

DataControlClipboard::~DataControlClipboard() {
    writers_.clear();
    readers_.clear();
    sources_.clear();
    if (sync_) wl_callback_destroy(sync_);
    for (auto& [offer, types] : offers_) zwlr_data_control_offer_v1_destroy(offer);
    offers_.clear();
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (wayland_) wayland_->Flush();
}

bool DataControlClipboard::Available() const { return device_ != nullptr && wayland_->Connected(); }

void DataControlClipboard::Flush() { wayland_->Flush(); }

void DataControlClipboard::Offer(const QString& text, std::function<void(bool)> ready) {
    if (!Available()) {
        if (ready) ready(false);
        return;
    }
    pending_text_ = text;
    ready_ = std::move(ready);
    if (saving_) return;  // the save under way ends by offering the latest text
    if (!saved_valid_) return StartSaving();
    SetSelection(TextTypes(pending_text_), true);
}

void DataControlClipboard::StartSaving() {
    saving_ = true;
    saved_.clear();
    saved_bytes_ = 0;
    readers_.clear();
    const int round = ++saving_round_;
    // Qt's own selection (this program's window copied last) is written by Qt on this thread,
    // waiting while a pipe is full: taken from Qt directly instead.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui && QGuiApplication::clipboard()->ownsClipboard()) {
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
            for (const QString& format : data->formats()) {
                QByteArray bytes = data->data(format);
                if (bytes.size() > kMaxTypeBytes || saved_bytes_ + bytes.size() > kMaxSavedBytes) continue;
                saved_bytes_ += bytes.size();
                saved_.emplace_back(format.toStdString(), std::move(bytes));
            }
        return SavingDone();
    }
    if (selection_) {
        for (const std::string& mime : offers_[selection_]) {
            if (MetaTarget(mime)) continue;
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) continue;
            // Only our end waits for nothing: the owner's may block, as owners expect.
            if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
                ::close(fds[0]);
                ::close(fds[1]);
                continue;
            }
            // The request carries a copy of the write end: ours closes now, so the reader
            // sees the end of the data when the selection's owner closes its copy.
            zwlr_data_control_offer_v1_receive(selection_, mime.c_str(), fds[1]);
            ::close(fds[1]);
            auto reader = std::make_unique<Reader>();
            reader->fd = fds[0];
            reader->mime = mime;
            reader->notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
            Reader* r = reader.get();
            connect(reader->notifier, &QSocketNotifier::activated, this, [this, r] { ReadMore(r); });
            readers_.push_back(std::move(reader));
        }
        Flush();
    }
    if (readers_.empty()) return SavingDone();
    // An owner that never answers costs its types, not the typing.
    QTimer::singleShot(kSaveMs, this, [this, round] {
        if (saving_ && round == saving_round_) SavingDone();
    });
}

void DataControlClipboard::ReadMore(Reader* reader) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(reader->fd, buffer, sizeof buffer);
        if (n > 0) {
            if (reader->data.size() + n > kMaxTypeBytes || saved_bytes_ + n > kMaxSavedBytes) break;  // too large
            reader->data.append(buffer, n);
            saved_bytes_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // more later
        reader->keep = n == 0;
        break;
    }
    if (!reader->keep) saved_bytes_ -= reader->data.size();
    reader->done = true;
    reader->notifier->setEnabled(false);
    if (std::all_of(readers_.begin(), readers_.end(), [](const auto& r) { return r->done; })) SavingDone();
}

void DataControlClipboard::SavingDone() {
    if (!saving_) return;
    saving_ = false;
    for (const auto& r : readers_)
        if (r->done && r->keep) saved_.emplace_back(r->mime, r->data);
    // A reader's notifier goes with deleteLater: this may run from inside it.
    readers_.clear();
    saved_valid_ = true;
    SetSelection(TextTypes(pending_text_), true);
}

void DataControlClipboard::SetSelection(Types types, bool typed) {
    static const zwlr_data_control_source_v1_listener sourceListener = {
        [](void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
            auto* source = static_cast<Source*>(data);
            source->owner->OnSend(source, mime, fd);
        },
        [](void* data, zwlr_data_control_source_v1*) {
            auto* source = static_cast<Source*>(data);
            source->owner->OnCancelled(source);
        }};
    auto source = std::make_unique<Source>();
    source->owner = this;
    source->typed = typed;
    source->types = std::move(types);
    source->proxy = zwlr_data_control_manager_v1_create_data_source(manager_);
    for (const auto& [mime, data] : source->types) zwlr_data_control_source_v1_offer(source->proxy, mime.c_str());
    zwlr_data_control_source_v1_add_listener(source->proxy, &sourceListener, source.get());
    zwlr_data_control_device_v1_set_selection(device_, source->proxy);
    // The text it replaces (a second text while the first is typed, or ours given back) is
    // gone: its source ends before the compositor could say it was cancelled.
    if (typed_) {
        Source* old = typed_;
        typed_ = nullptr;
        std::erase_if(sources_, [old](const auto& s) { return s.get() == old; });
    }
    if (typed) {
        typed_ = source.get();
        fetched_ = false;
    }
    sources_.push_back(std::move(source));
    if (!typed) return Flush();
    // Once the compositor answers this, it has made the text the selection.
    static const wl_callback_listener syncListener = {[](void* data, wl_callback* callback, uint32_t) {
        auto* self = static_cast<DataControlClipboard*>(data);
        wl_callback_destroy(callback);
        self->sync_ = nullptr;
        if (std::function<void(bool)> ready = std::move(self->ready_)) {
            self->ready_ = nullptr;
            ready(self->typed_ != nullptr);
        }
    }};
    // A text replacing one not yet answered waits for its own answer.
    if (sync_) wl_callback_destroy(sync_);
    sync_ = wl_display_sync(wayland_->Display());
    wl_callback_add_listener(sync_, &syncListener, this);
    Flush();
}

void DataControlClipboard::OnSend(Source* source, const std::string& mime, int fd) {
    if (source->typed && TextType(mime)) fetched_ = true;
    const auto found = std::find_if(source->types.begin(), source->types.end(),
                                    [&mime](const auto& type) { return type.first == mime; });
    if (found == source->types.end() || writers_.size() >= kMaxWriters ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    auto writer = std::make_unique<Writer>();
    writer->id = ++last_writer_;
    writer->fd = fd;
    writer->data = found->second;
    Writer* w = writer.get();
    writers_.push_back(std::move(writer));
    WriteMore(w);
    if (std::none_of(writers_.begin(), writers_.end(), [w](const auto& x) { return x.get() == w; })) return;
    w->notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(w->notifier, &QSocketNotifier::activated, this, [this, w] { WriteMore(w); });
    QTimer::singleShot(kWriteMs, this, [this, id = w->id] {
        for (const auto& x : writers_)
            if (x->id == id) return EndWriter(x.get());
    });
}

void DataControlClipboard::WriteMore(Writer* writer) {
    while (writer->written < writer->data.size()) {
        const ssize_t n = WriteNoSignal(writer->fd, writer->data.constData() + writer->written,
                                        static_cast<size_t>(writer->data.size() - writer->written));
        if (n > 0) {
            writer->written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the reader has not taken the rest yet
        break;                                 // the reader left
    }
    EndWriter(writer);
}

void DataControlClipboard::EndWriter(Writer* writer) {
    std::erase_if(writers_, [writer](const auto& w) { return w.get() == writer; });
}

void DataControlClipboard::OnCancelled(Source* source) {
    // Another client set the selection: over our text, the user copied something since,
    // which Restore leaves in place.
    if (source == typed_) typed_ = nullptr;
    std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

void DataControlClipboard::Restore() {
    if (saving_) {
        saving_ = false;
        ++saving_round_;
        readers_.clear();
    }
    ready_ = nullptr;
    if (!saved_valid_) return;
    saved_valid_ = false;
    Types saved = std::move(saved_);
    saved_.clear();
    saved_bytes_ = 0;
    if (!Available() || !typed_) return;  // our text is not the selection any more
    if (!saved.empty()) return SetSelection(std::move(saved), false);
    // Nothing was there before: nothing is there after.
    zwlr_data_control_device_v1_set_selection(device_, nullptr);
    Source* old = typed_;
    typed_ = nullptr;
    std::erase_if(sources_, [old](const auto& s) { return s.get() == old; });
    Flush();
}

}  // namespace kv
