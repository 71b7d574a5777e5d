#pragma once
// The clipboard of a wlroots compositor (or KWin) through its data-control protocol, which
// lets a client without a focused window read and set the selection: what typing a text on
// Wayland needs, since there the program's window is not the one in front.
//
// Offer() first saves the selection held now (each of its types, read through pipes, within
// bounds), then makes our text the selection; Restore() gives the saved one back and keeps
// serving it until another client takes the selection. Everything runs on the UI thread's
// event loop: reads and writes go through non-blocking pipes, never waiting on another client.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct wl_callback;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace kv {

class WaylandConnection;

class DataControlClipboard : public QObject {
public:
    DataControlClipboard();
    ~DataControlClipboard() override;

    // The compositor offers data control (false on GNOME, weston, or without Wayland).
    bool Available() const;
    // Saves the selection unless one is saved already, then makes `text` the selection;
    // `ready` runs once it is (false: it could not be set). A later Offer before `ready` ran
    // replaces the text, and only its `ready` runs.
    void Offer(const QString& text, std::function<void(bool)> ready);
    // A client fetched the current text as text (not only the hint for clipboard managers).
    bool Fetched() const { return fetched_; }
    // Gives the selection back what it held before the first Offer, unless another client
    // took the selection meanwhile (what the user copied since stays).
    void Restore();

    // Bounds of what is saved: a type larger than this is left out, and so is whatever
    // has not arrived after kSaveMs.
    static constexpr qsizetype kMaxTypeBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxSavedBytes = 64 * 1024 * 1024;
    static constexpr int kSaveMs = 1000;
    // A client that reads what we offer this slowly is left.
    static constexpr int kWriteMs = 5000;

    using Types = std::vector<std::pair<std::string, QByteArray>>;

private:
    struct Reader;
    struct Writer;
    struct Source;

    void StartSaving();
    void ReadMore(Reader* reader);
    void SavingDone();
    void SetSelection(Types types, bool typed);
    void OnSend(Source* source, const std::string& mime, int fd);
    void OnCancelled(Source* source);
    void WriteMore(Writer* writer);
    void EndWriter(Writer* writer);
    void Flush();

    std::unique_ptr<WaylandConnection> wayland_;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;

    // The offers as they come, and the one that is the selection now, with their types.
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers_;
    zwlr_data_control_offer_v1* selection_ = nullptr;

    bool saving_ = false;
    bool saved_valid_ = false;  // saved_ holds what to give back (empty: nothing was there)
    Types saved_;
    qsizetype saved_bytes_ = 0;
    std::vector<std::unique_ptr<Reader>> readers_;
    int saving_round_ = 0;

    QString pending_text_;
    std::function<void(bool)> ready_;

    std::vector<std::unique_ptr<Source>> sources_;
    Source* typed_ = nullptr;      // the source of our text while it is the selection
    wl_callback* sync_ = nullptr;  // answered once the compositor has set our text
    bool fetched_ = false;
    std::vector<std::unique_ptr<Writer>> writers_;
    int last_writer_ = 0;
};

}  // namespace kv
