#pragma once
// Numbers of the language texts the program shows. Every number used by code is named here
// or listed in kReferencedTextIds, so a test can check that each language file has them all.
// Lighting mode names are not listed: the layout files name them (the info elements).
#include <array>

namespace kv::text {

constexpr int kMinimiseTip = 2;
constexpr int kWebsiteTip = 5;
constexpr int kTrayMenuShow = 10;
constexpr int kTrayMenuExit = 11;
constexpr int kMessageOk = 20;
constexpr int kMessageConfirm = 23;
constexpr int kMessageCancel = 25;
constexpr int kTabHome = 50;
constexpr int kTabKeys = 51;
constexpr int kTabMacros = 52;
constexpr int kTabLighting = 53;
constexpr int kTabItem4 = 55;  // titles a tab item that does not exist
constexpr int kTabSettings = 56;
constexpr int kKeyboardPresent = 60;
constexpr int kKeyboardAbsent = 61;
constexpr int kKeyboardNoAccess = 62;      // a keyboard is there, but the system refused it
constexpr int kKeyboardNoAccessHelp = 63;  // what to do about it
constexpr int kDefaultProfileName = 65;
constexpr int kCustomColourSet = 86;  // "%s 1", "%s 2", "%s 3"
constexpr int kMusicLayerName = 101;
constexpr int kCloseTipExit = 171;      // close button when exit_mode is not 2
constexpr int kCloseTipMinimise = 172;  // close button when exit_mode is 2
constexpr int kAddProfileTip = 28;
constexpr int kRenameProfileTip = 29;
constexpr int kDeleteProfileTip = 30;
constexpr int kImportProfileTip = 26;
constexpr int kExportProfileTip = 27;
constexpr int kNameRejectedTitle = 33;
constexpr int kRestoreKey = 201;
constexpr int kDisabledKey = 202;
constexpr int kKindLabel = 204;
constexpr int kKindKeyFunction = 205;
constexpr int kKindMacro = 206;
constexpr int kKindMouse = 207;
constexpr int kKindMultimedia = 208;
constexpr int kKindShortcut = 209;
constexpr int kKindProgram = 210;
constexpr int kKindWebsite = 211;
constexpr int kKindText = 212;
constexpr int kKindProfileSwitch = 213;
constexpr int kDeleteProfileMessage = 290;
constexpr int kDeleteProfileTitle = 291;
constexpr int kMacroWithoutEvents = 293;
constexpr int kTooManyProfiles = 295;
constexpr int kKeyFilterGone = 280;  // the driver service stopped: keys type as they are
constexpr int kKeyFilterBack = 281;
constexpr int kNoMacrosHint = 282;           // the macro page with no macro shown
constexpr int kMacroEmptyHint = 283;         // ... and with a macro without events
constexpr int kKeyboardHeldElsewhere = 284;  // the key filter could not hold the keyboard
constexpr int kStoreFailed = 296;            // a change the store refused
constexpr int kExportFailed = 297;           // a profile or macro file that could not be written
constexpr int kSelectProfileToExport = 298;
constexpr int kImportUnreadable = 299;  // a file that is no profile or macro file
// What an import left out or changed, and the keys of an imported profile that run things.
constexpr int kImportChanged = 430;
constexpr int kImportLeftOutKeys = 431;  // "...: %1" with the count, as are 432..435
constexpr int kImportLeftOutLayer = 432;
constexpr int kImportLeftOutKinds = 433;
constexpr int kImportLeftOutActions = 434;
constexpr int kImportAdjusted = 435;
constexpr int kImportNothingUsable = 436;
constexpr int kImportActionsQuestion = 437;
constexpr int kImportStarts = 438;  // 438..441: what a key does, "%1" the program, address, text, profile
constexpr int kImportOpens = 439;
constexpr int kImportTypes = 440;
constexpr int kImportSwitches = 441;
constexpr int kImportKeyCode = 442;  // a key the layout does not name
constexpr int kImportMore = 443;
constexpr int kImportCheckTitle = 444;
constexpr int kImportMacroChanged = 445;
// The lighting page's own texts beside the mode controls' labels.
constexpr int kDefaultColours = 450;
constexpr int kPaintHint = 451;
constexpr int kDirectionLeft = 452;  // 452..455: left, right, top, bottom
constexpr int kDirectionRight = 453;
constexpr int kDirectionTop = 454;
constexpr int kDirectionBottom = 455;
constexpr int kCapturePeriod = 456;      // how often the music level goes to the keyboard
constexpr int kMusicUnavailable = 457;   // the music cannot be followed (the reason follows)
constexpr int kScreenUnavailable = 458;  // the screen cannot be followed (the reason follows)
// The settings page.
constexpr int kSettingsLanguage = 150;
constexpr int kStartWithSession = 151;
constexpr int kResetKeys = 152;
constexpr int kRestoreDefaults = 153;
constexpr int kUpdateSoftware = 156;
constexpr int kUpdateFirmware = 157;
constexpr int kResetKeysMessage = 165;
constexpr int kResetKeysTitle = 166;
constexpr int kRestoreDefaultsMessage = 167;
constexpr int kRestoreDefaultsTitle = 168;
constexpr int kSoftwareIsLatest = 175;
constexpr int kFirmwareOffered = 176;
constexpr int kFirmwareNotOffered = 177;
constexpr int kLanguageOwnName = 459;  // in each language file: its language's name
constexpr int kDownloading = 460;      // "... %1%"
constexpr int kUpdateNotDownloaded = 461;
constexpr int kUpdateNotSigned = 462;
constexpr int kUpdateHandedToInstaller = 463;
constexpr int kUpdateDamaged = 464;
// The key menu's entries and the custom key editor's rows for programs, web addresses, texts
// and profile switches, and what the editor refuses.
constexpr int kMenuStartProgram = 480;
constexpr int kMenuOpenAddress = 481;
constexpr int kMenuTypeText = 482;
constexpr int kMenuSwitchProfile = 483;
constexpr int kProgramFileLabel = 484;
constexpr int kWebAddressLabel = 485;
constexpr int kTextLabel = 486;  // "%1" the most characters
constexpr int kProfileLabel = 487;
constexpr int kChooseProgramTip = 488;
constexpr int kNoDesktopWayTip = 716;  // a desktop shortcut sent as its key chord
constexpr int kProgramMissing = 489;
constexpr int kProgramNotExecutable = 490;
constexpr int kNotAWebAddress = 491;
constexpr int kTextEmpty = 492;
constexpr int kTextTooLong = 493;  // "%1" the most characters
constexpr int kNoProfileToSwitchTo = 494;
constexpr int kProgramsFilter = 495;
constexpr int kCopy = 31;
constexpr int kPaste = 32;
constexpr int kMacrosTitle = 300;
constexpr int kInsertEvent = 301;
constexpr int kInsertAfter = 302;
constexpr int kInsertBefore = 303;
constexpr int kInsertKeyboard = 304;
constexpr int kInsertMouse = 305;
constexpr int kInsertDelay = 306;
constexpr int kMouseLeft = 307;  // 307..309: left, middle, right button
constexpr int kInsert = 310;
constexpr int kNewMacro = 311;
constexpr int kDelete = 312;
constexpr int kRepeatCount = 316;
constexpr int kRecordDelays = 317;  // 317..319: the three delay modes
constexpr int kMilliseconds = 320;
constexpr int kStartRecording = 321;
constexpr int kEndRecording = 322;
constexpr int kEvents = 323;
constexpr int kDelayTimeTip = 325;
constexpr int kMoveUpTip = 326;
constexpr int kMoveDownTip = 327;
constexpr int kSave = 329;
constexpr int kEventColumnKey = 335;  // 335..337: key, action, delay
constexpr int kRecordingHint = 369;
constexpr int kPressAKey = 370;
constexpr int kSelectMacroToExport = 540;
constexpr int kForbiddenName = 621;
constexpr int kKeyboardPicture = 304;
constexpr int kNameRejected = 330;
constexpr int kKeyFunctions = 363;
constexpr int kKeyFunctionsHint = 364;
constexpr int kLockedKeyMessage = 365;
constexpr int kLockedKeyTitle = 366;
constexpr int kDefaultMacroName = 331;
constexpr int kGroupMedia = 367;
constexpr int kGroupBrowser = 368;
constexpr int kGroupLetters = 380;          // 380..388: the function list's groups from letters on
constexpr int kKeyboardFunctionBase = 390;  // 390..396 name the keyboard functions 500..506
constexpr int kShortcutBase = 700;          // shortcut n (1..15) is named by text 700 + n
constexpr int kShortcutCount = 15;
constexpr int kFollowApp = 801;      // the profile list's menu: pick an application
constexpr int kStopFollowing = 802;  // ... and forget it
constexpr int kFollowsApp = 803;     // "Follows %1" under the list
constexpr int kFollowingUnavailable = 804;
constexpr int kNoOtherWindows = 805;
constexpr int kGnomeExtensionOff = 806;  // GNOME without our extension: how to turn it on

// Tab item id -> title text (item 4 does not exist but has a title).
constexpr std::array<int, 6> kTabTitles = {kTabHome, kTabKeys, kTabMacros, kTabLighting, kTabItem4, kTabSettings};

// Every text number the program's pages, dialogs and messages use, ascending.
constexpr int kReferencedTextIds[] = {
    1,   2,   5,   10,  11,  20,  22,  23,  25,  26,  27,  28,  29,  30,  31,  32,  33,  50,  51,  52,  53,  55,  56,
    60,  61,  62,  63,  65,  82,  83,  85,  86,  87,  89,  90,  91,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
    110, 111, 112, 113, 114, 115, 117, 118, 120, 121, 150, 151, 152, 153, 156, 157, 165, 166, 167, 168, 170, 171, 172,
    175, 176, 177, 201, 202, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 218, 220, 222, 223, 227, 228, 230, 231,
    232, 233, 234, 235, 236, 252, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 290, 291,
    293, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 316, 317, 318, 319,
    320, 321, 322, 323, 325, 326, 327, 329, 330, 331, 335, 336, 337, 363, 364, 365, 366, 367, 368, 369, 370, 380, 381,
    382, 383, 384, 385, 386, 387, 388, 390, 391, 392, 393, 394, 395, 396, 430, 431, 432, 433, 434, 435, 436, 437, 438,
    439, 440, 441, 442, 443, 444, 445, 450, 451, 452, 453, 454, 455, 456, 457, 458, 459, 460, 461, 462, 463, 464, 480,
    481, 482, 483, 484, 485, 486, 487, 488, 489, 490, 491, 492, 493, 494, 495, 540, 541, 542, 543, 544, 545, 546, 621,
    701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 715, 716, 801, 802, 803, 804, 805, 806,
};

}  // namespace kv::text
