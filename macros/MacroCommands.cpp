/*
 * Answers the keyvanectl commands "macros", "macro export" and "macro import" against the model's
 * store. Handle claims these three names and refuses them all while the store is not open. List
 * reports each macro with its shown name, event count and play count. Export resolves the named
 * macro and writes it through MacroFileWriter. Import stores a file through ExchangeStore and
 * posts kMsgMacrosChanged so the open page shows the new macro.
 */
#include "macros/MacroCommands.h"

#include <QJsonArray>
#include <vector>

#include "control/ControlProtocol.h"
#include "control/NameLookup.h"
#include "macros/ExchangeStore.h"
#include "macros/MacroFileWriter.h"
#include "store/MacroData.h"
#include "store/MacroRecord.h"
#include "store/ProfileStore.h"
#include "toolkit/MDialog.h"
#include "ui/DefaultNames.h"
#include "ui/PageMessages.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

std::string MacroCommands::ShownName(const std::string& stored) const {
    // Stored names pass through DisplayMacroName with the UI language and the localized default
    // name, so listings and lookups use the same text as the page.
    return DisplayMacroName(stored, UiLanguage(), UiText(text::kDefaultMacroName).toStdString());
}

bool MacroCommands::Handle(const control::Request& request, control::Reply& reply) {
    const bool ours =
        request.command == "macros" || request.command == "macro export" || request.command == "macro import";
    // Returning false lets the caller offer the request to other handlers.
    if (!ours) return false;
    if (!context_.store.Opened()) {
        reply.Refuse("the keyboard model's store is not open");
        // A refusal still returns true, because the command was this handler's.
        return true;
    }
    if (request.command == "macros")
        List(reply);
    else if (request.command == "macro export")
        Export(request.args[0], request.args[1], reply);
    else
        Import(request.args[0], reply);
    return true;
}

void MacroCommands::List(control::Reply& reply) {
    std::vector<MacroData> macros;
    context_.store.LoadMacros(macros);
    QJsonArray list;
    for (const MacroData& m : macros) {
        std::vector<MacroRecord> records;
        // Each macro's records are loaded only to count them for "events".
        context_.store.LoadMacroRecords(m.macro_id, records);
        QJsonObject item;
        item["id"] = m.macro_id;
        item["name"] = QString::fromStdString(ShownName(m.name));
        item["events"] = static_cast<int>(records.size());
        item["times"] = m.play_times;
        list.append(item);
    }
    reply.data["macros"] = list;
}

void MacroCommands::Export(const std::string& which, const std::string& path, control::Reply& reply) {
    std::vector<MacroData> macros;
    context_.store.LoadMacros(macros);
    std::vector<control::NamedItem> items;
    // The lookup gets both the stored and the shown name of each macro.
    for (const MacroData& m : macros) items.push_back({m.macro_id, {m.name, ShownName(m.name)}});
    const control::Lookup found = control::Lookup::Find(items, which, "macro");
    // An id of 0 means no match, and the lookup's own error text becomes the refusal.
    if (found.id == 0) return reply.Refuse(found.error);
    ExchangeStore exchange(context_.store);
    if (!MacroFileWriter::Save(path, exchange.CollectMacro(found.id))) return reply.Refuse("cannot write " + path);
    reply.data["id"] = found.id;
    reply.data["file"] = QString::fromStdString(path);
    reply.data["message"] = QString::fromStdString("macro written to " + path);
}

void MacroCommands::Import(const std::string& path, control::Reply& reply) {
    ExchangeStore exchange(context_.store);
    const ExchangeStore::ImportedMacro imported = exchange.ImportMacro(path);
    if (imported.error != ExchangeError::None)
        return reply.Refuse("cannot read " + path + " as a macro file (" + ExchangeErrorName(imported.error) + ")");
    // A file that reads fine but yields no positive macro id was not stored, so the reply uses the
    // store-failure text.
    if (imported.macro_id <= 0) return reply.Refuse(UiText(text::kStoreFailed).toStdString());
    // The macro page shows it, selected, as after its own import.
    context_.window.PostMessage(kMsgMacrosChanged, 0, imported.macro_id);
    reply.data["id"] = imported.macro_id;
    reply.data["name"] = QString::fromStdString(imported.name);
    reply.data["adjusted"] = imported.adjusted;
    std::string message = "macro " + imported.name + " imported";
    // The adjusted count, play counts and delays brought into range, is added to the message only
    // when something changed.
    if (imported.adjusted > 0) message += "; " + UiText(text::kImportAdjusted).arg(imported.adjusted).toStdString();
    reply.data["message"] = QString::fromStdString(message);
}

}  // namespace kv
