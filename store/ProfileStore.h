#pragma once

#include "store/KeyLightData.h"
#include "store/KeyMacroData.h"
#include "store/KeyOtherData.h"
#include "store/LightData.h"
#include "store/MacroData.h"
#include "store/MacroRecord.h"
#include "store/MusicLayerData.h"
#include "store/ProfileData.h"
#include "store/SQLiteDB.h"

#include <mutex>
#include <string>
#include <vector>

namespace kv {

// The store of everything the user sets for one keyboard model: one SQLite file
// per model. Every operation holds the store lock for its whole run, so each one
// is atomic with respect to the other threads using the store. Failures are
// reported only through results (false, 0, an unchanged output).
//
// Load operations clear the caller's list and fill it in row order; the result is
// the count. Insert operations return the new row id, 0 on failure.
class ProfileStore {
public:
    // The process-wide store, created on first use.
    static ProfileStore& Instance();

    // Independent stores (tests, benchmarks) are built the same way.
    explicit ProfileStore(SQLiteDB::Durability durability = SQLiteDB::Durability::WalNormal);
    virtual ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // dataRoot + "db/<name>_data_v1.db"
    static std::string DatabasePath(const std::string& dataRoot, const std::string& name);

    // --- The file ---
    // Opens an existing file (no schema statement runs) or creates a new one. A file
    // without any table (a 0-byte file, or one whose creation was cut short) counts
    // as new: the whole schema is created in one transaction, so a file either has
    // all of it or none.
    bool OpenDeviceDatabase(const std::string& dataRoot, const std::string& name);
    // Creates (user-only) and opens Path() when no connection is held; true without
    // doing anything when one is. On failure nothing stays open.
    bool CreateTables();
    // Removes the file with its -wal, -shm and -journal companions.
    void DeleteDeviceDatabase(const std::string& dataRoot, const std::string& name);
    void WriteDefaultConfig();
    // Closes the connection; clears Opened() when the close succeeds.
    bool Close();
    bool IsOpen() const;
    // The last OpenDeviceDatabase succeeded and the file has not been closed since.
    bool Opened() const;
    std::string Path() const;

    // --- Profiles ---
    int AddProfile(const ProfileData& profile);
    bool DeleteProfile(int profile);
    bool RenameProfile(int profile, const std::string& name);
    // The application whose windows bring the profile to the front; empty: none.
    bool SetProfileApp(int profile, const std::string& app);
    bool GetProfileName(int profile, std::string& name);
    int LoadProfiles(std::vector<ProfileData>& list);
    bool SetActiveProfile(int profile);
    int GetActiveProfile();

    // --- Key assignments ---
    // Replaces the key's row in one transaction; both values 0 removes it.
    // Returns the new id, 0 when nothing was inserted (or on failure, with the
    // old row kept).
    int SaveKeyAssignment(const KeyMacroData& record);
    bool GetKeyAssignment(int profile, int fn_layer, int key_code, KeyMacroData& record);
    int LoadKeyAssignments(int profile, int fn_layer, std::vector<KeyMacroData>& list);
    void ClearProfileAssignments(int profile);
    int AddKeyOtherData(const std::string& macro_desc, const std::string& param, int type);
    // The key page's save: in one transaction, adds `other` (when given) and points the
    // record's macro_value at it, replaces the key's row as SaveKeyAssignment does, and
    // deletes the other-data row the key's old row named once no key row names it any more
    // (an exported and imported profile may share it). Returns the new row's id, 0 when none
    // was inserted; on failure nothing changes.
    int ReplaceKeyAssignment(KeyMacroData record, const KeyOtherData* other = nullptr);
    // Leaves the outputs untouched when the row does not exist; always true.
    bool GetKeyOtherData(int id, std::string& macro_desc, std::string& param, int& type);

    // --- Lighting ---
    int CountLightModes(int profile);
    int AddLightData(const LightData& record);
    bool UpdateLightData(int profile, int mode, const LightData& record);
    bool SetActiveLightMode(int profile, int mode);
    int GetActiveLightMode(int profile);
    bool GetLightData(int profile, int mode, LightData& record);
    int LoadLightData(int profile, std::vector<LightData>& list);
    // One transaction; a row that fails to insert is skipped. Returns rows.size().
    int SaveKeyLights(const std::vector<KeyLightData>& rows);
    bool ClearKeyLights();
    int LoadKeyLights(int light_id, std::vector<KeyLightData>& list);

    // --- Music lighting (always profile 1, layer 1) ---
    int CountMusicLayers();
    int AddMusicLayer(const std::string& name, int foremode);
    bool GetMusicLayer(int layer_id, MusicLayerData& record);
    bool UpdateMusicLayer(const MusicLayerData& record);
    bool SelectMusicLayer();
    int GetSelectedMusicLayer();

    // --- Macros ---
    int AddMacro(const std::string& name);
    int AddMacroData(const MacroData& record);
    bool RenameMacro(int macro_id, const std::string& name);
    bool UpdateMacroSettings(const MacroData& record);
    // Removes the macro, its events and every key assignment of kind 3 naming it.
    bool DeleteMacro(int macro_id);
    bool GetMacroPlayTimes(int macro_id, int& play_times);
    bool GetMacro(int macro_id, MacroData& record);
    int LoadMacros(std::vector<MacroData>& list);
    int AddMacroRecord(const MacroRecord& record);
    // One transaction; a row that fails to insert is skipped.
    void SaveMacroRecords(const std::vector<MacroRecord>& records);
    int LoadMacroRecords(int macro_id, std::vector<MacroRecord>& list);
    bool DeleteMacroRecords(int macro_id);
    int CountMacroKeyEvents(int macro_id);
    // Deletes every event of the macro and inserts the list (each stored with
    // this macro_id) in one transaction: all or nothing. True on success.
    bool ReplaceMacroRecords(int macro_id, const std::vector<MacroRecord>& records);

private:
    // The connection is not handed out: every statement runs under lock_.
    SQLiteDB database_;
    mutable std::recursive_mutex lock_;
    std::string path_;
    bool opened_ = false;
};

}  // namespace kv
