/*
 * Answers control requests about profiles: status, the listing, choosing one, and writing and
 * reading profile files. Handle dispatches on the command text and refuses everything but status
 * while the store is closed. Find turns a NAME|ID argument into a profile id through the shared
 * name lookup, offering both the stored and the shown name of each profile. Use and Import end in
 * ProfileList::Use, so the picture, the key filter and the upload job follow just as after a click
 * in the list. Import refuses files that give keys actions, because only the window shows those
 * before they can run.
 */
#include "keys/ProfileCommands.h"

#include <QJsonArray>
#include <vector>

#include "control/ControlProtocol.h"
#include "control/NameLookup.h"
#include "keys/ImportReport.h"
#include "keys/KeyPageState.h"
#include "keys/ProfileList.h"
#include "macros/ExchangeStore.h"
#include "macros/ImportCheck.h"
#include "macros/ProfileFileReader.h"
#include "macros/ProfileFileWriter.h"
#include "model/CurrentModel.h"
#include "platform/ShellOpen.h"
#include "store/ProfileData.h"
#include "store/ProfileStore.h"
#include "toolkit/MDialog.h"
#include "ui/DefaultNames.h"
#include "ui/PageMessages.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

std::string ProfileCommands::ShownName(const std::string& stored) const {
    // Default-named profiles read differently in each UI language because the translated default
    // prefix is passed in; the stored name never changes.
    return DisplayProfileName(stored, UiLanguage(), UiText(text::kDefaultProfileName).toStdString());
}

// True means the request was answered, by data or by a refusal; false leaves it to another
// handler. Arguments are read by position: "profile export" takes the profile from a[0] and the
// path from a[1].
bool ProfileCommands::Handle(const control::Request& request, control::Reply& reply) {
    // Status is the one command answered with a closed store, which is why Status checks Opened
    // before each store read.
    if (!context_.store.Opened() && request.command != "status") {
        reply.Refuse("the keyboard model's store is not open");
        return true;
    }
    const auto& a = request.args;
    if (request.command == "status")
        Status(reply);
    else if (request.command == "profiles")
        List(reply);
    else if (request.command == "profile use")
        Use(a[0], reply);
    else if (request.command == "profile export")
        Export(a[0], a[1], reply);
    else if (request.command == "profile import")
        Import(a[0], reply);
    else
        return false;
    return true;
}

int ProfileCommands::Find(const std::string& text, control::Reply& reply) {
    std::vector<ProfileData> profiles;
    context_.store.LoadProfiles(profiles);
    std::vector<control::NamedItem> items;
    // Each profile is offered under its stored and its shown name, so the argument may be either
    // one or the id.
    for (const ProfileData& p : profiles) items.push_back({p.profile, {p.name, ShownName(p.name)}});
    const control::Lookup found = control::Lookup::Find(items, text, "profile");
    // An id of 0 means the lookup matched nothing usable; its error text becomes the refusal, and
    // callers only test for a positive id.
    if (found.id == 0) reply.Refuse(found.error);
    return found.id;
}

void ProfileCommands::Status(control::Reply& reply) {
    QJsonObject profile;
    // The id is always reported; name, chosen (the store's active profile) and app are added only
    // when the store is open and has them.
    profile["id"] = state_.profile;
    std::string name;
    if (context_.store.Opened() && context_.store.GetProfileName(state_.profile, name))
        profile["name"] = QString::fromStdString(ShownName(name));
    if (context_.store.Opened()) profile["chosen"] = context_.store.GetActiveProfile();
    std::vector<ProfileData> profiles;
    if (context_.store.Opened()) context_.store.LoadProfiles(profiles);
    for (const ProfileData& p : profiles)
        if (p.profile == state_.profile) profile["app"] = QString::fromStdString(p.app);
    reply.data["profile"] = profile;
}

void ProfileCommands::List(control::Reply& reply) {
    std::vector<ProfileData> profiles;
    context_.store.LoadProfiles(profiles);
    QJsonArray list;
    for (const ProfileData& p : profiles) {
        QJsonObject item;
        item["id"] = p.profile;
        item["name"] = QString::fromStdString(ShownName(p.name));
        item["stored_name"] = QString::fromStdString(p.name);
        item["app"] = QString::fromStdString(p.app);
        // A stored status of 1 is reported as active; current marks the profile the page carries
        // out.
        item["active"] = p.status == 1;
        item["current"] = p.profile == state_.profile;
        list.append(item);
    }
    reply.data["profiles"] = list;
    // Reports how the application in front is followed, "off" when no focus watcher was set.
    reply.data["following"] = QString::fromLatin1(ProfileList::FollowingName(list_.Following()));
}

void ProfileCommands::Use(const std::string& which, control::Reply& reply) {
    const int profile = Find(which, reply);
    if (profile <= 0) return;
    // Goes the way a click in the list goes, so the key filter and the keyboard's slots follow the
    // new profile.
    list_.Use(profile);
    std::string name;
    context_.store.GetProfileName(profile, name);
    reply.data["id"] = profile;
    reply.data["name"] = QString::fromStdString(ShownName(name));
    reply.data["message"] = QString::fromStdString("profile " + ShownName(name) + " is active");
}

void ProfileCommands::Export(const std::string& which, const std::string& path, control::Reply& reply) {
    const int profile = Find(which, reply);
    if (profile <= 0) return;
    std::string name;
    context_.store.GetProfileName(profile, name);
    ExchangeStore exchange(context_.store);
    // The file records the shown name, not the stored one, as the window's export does.
    if (!ProfileFileWriter::Save(path, exchange.CollectProfile(profile, ShownName(name))))
        return reply.Refuse("cannot write " + path);
    reply.data["id"] = profile;
    reply.data["file"] = QString::fromStdString(path);
    reply.data["message"] = QString::fromStdString("profile " + ShownName(name) + " written to " + path);
}

void ProfileCommands::Import(const std::string& path, control::Reply& reply) {
    std::vector<ProfileData> profiles;
    context_.store.LoadProfiles(profiles);
    // The profile cap is checked before the file is read, as the window's import button does.
    if (static_cast<int>(profiles.size()) >= ProfileList::kMaxProfiles)
        return reply.Refuse(UiText(text::kTooManyProfiles).toStdString());
    ProfileExchange file;
    if (const ExchangeError error = ProfileFileReader::Read(path, file); error != ExchangeError::None)
        return reply.Refuse("cannot read " + path + " as a profile file (" + ExchangeErrorName(error) + ")");
    const auto model = context_.model.Get();
    ExchangeStore exchange(context_.store);
    const ImportCheck::ProfileResult checked =
        ImportCheck::CheckProfile(file, exchange.RulesFor(ImportReport::KeyCodes(*model), ShellOpen::WebAddressUrl));
    const QString changes = ImportReport::Changes(checked.dropped, checked.adjusted, *model);
    if (checked.NothingToStore())
        return reply.Refuse(UiText(text::kImportNothingUsable).toStdString() + "\n" + changes.toStdString());
    // The profile becomes current as it comes in: keys that start programs, open addresses,
    // type texts or switch profiles are shown to the user in the window before they can run.
    if (!checked.actions.empty())
        return reply.Refuse(
            "the file gives keys actions (programs, web addresses, texts or profile switches); "
            "import it in Keyvane's window, which shows them first:\n" +
            ImportReport::Actions(checked.actions, *model).toStdString());
    const ExchangeStore::ImportedProfile imported = exchange.StoreProfile(checked, path);
    // New macros are announced before the profile id is checked, so the macro page learns of them
    // even when storing the profile failed.
    if (!imported.new_macros.empty()) context_.window.PostMessage(kMsgMacrosChanged, 0, imported.new_macros.back());
    if (imported.profile <= 0) return reply.Refuse(UiText(text::kStoreFailed).toStdString());
    if (list_.Built()) {
        // Set before ShowList so the list selects the imported profile; Use then makes it current
        // everywhere.
        state_.profile = imported.profile;  // ShowList selects the profile carried out
        list_.ShowList();
    }
    list_.Use(imported.profile);
    reply.data["id"] = imported.profile;
    reply.data["name"] = QString::fromStdString(imported.name);
    reply.data["changes"] = changes;
    // The changes text is appended only when the check dropped or adjusted something.
    reply.data["message"] = QString::fromStdString("profile " + imported.name + " imported and active" +
                                                   (changes.isEmpty() ? "" : "\n" + changes.toStdString()));
}

}  // namespace kv
