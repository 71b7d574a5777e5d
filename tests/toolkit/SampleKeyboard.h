#pragma once
// A small keyboard picture for the picture's tests: four keys on a 200 x 100 picture, shown
// centred in a 300 x 200 control, so picture point p is control point p + kOrigin.
#include <QPoint>

#include "TestDialog.h"
#include "toolkit/KeyboardCtrl.h"

namespace kv::test {

constexpr QPoint kOrigin(50, 50);

struct KeySpec {
    const char* name;
    int code;
    Rect rect;
};

// Esc alone; A and B share the edge x = 80; Fn is the key that cannot be assigned.
inline const KeySpec kKeys[] = {
    {"Esc", 41, Rect(10, 10, 40, 40)},
    {"A", 4, Rect(50, 10, 80, 40)},
    {"B", 5, Rect(80, 10, 110, 40)},
    {"Fn", 255, Rect(10, 60, 60, 90)},
};

// The picture as control `id` of the dialog being built, with the keys above.
inline KeyboardCtrl* AddSampleKeyboard(TestDialog& dialog, int id) {
    auto* kb = dialog.CreateControlAs<KeyboardCtrl>(QStringLiteral("KeyboardCtrl"), id, Rect(20, 20, 320, 220));
    if (!kb) return nullptr;
    kb->SetKeyboardImage(QStringLiteral("keyboard\\kv201.png"));
    kb->SetWidthAndHeight(200, 100);
    for (const KeySpec& k : kKeys) kb->AddKeyItem(QString::fromLatin1(k.name), QString(), k.code, k.rect, QString());
    return kb;
}

}  // namespace kv::test
