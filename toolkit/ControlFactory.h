#pragma once
// Makes controls from their class-name strings. The toolkit's own classes are known from
// the start; page code registers its controls (for example "KeyboardCtrl") before the
// dialog that uses them is created:
//     ControlFactory::Register<KeyboardCtrl>("KeyboardCtrl");
// A control class needs the constructor (MDialog* dialog, int id, QWidget* parent).
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kv {

class MControl;
class MDialog;

class ControlFactory {
public:
    using Creator = std::function<MControl*(MDialog* dialog, int id, QWidget* parent)>;

    static void Register(const QString& className, Creator creator);
    template <class T>
    static void Register(const QString& className) {
        Register(className, [](MDialog* d, int id, QWidget* p) -> MControl* { return new T(d, id, p); });
    }
    static bool IsRegistered(const QString& className);
    static QStringList ClassNames();
    // None for an unknown class name.
    static MControl* Create(const QString& className, MDialog* dialog, int id, QWidget* parent);
};

}  // namespace kv
