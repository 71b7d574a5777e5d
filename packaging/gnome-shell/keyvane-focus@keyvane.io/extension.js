// Keyvane focus: GNOME Shell tells its clients nothing of the window in front, so Keyvane's
// profiles that follow an application ask this extension. It exports, on GNOME Shell's own
// session bus connection, the application id (a Wayland app_id or an X11 WM_CLASS) and the
// process id of the focused window, a signal when it changes, and the list of normal windows.
'use strict';

const { Gio, GLib, Meta } = imports.gi;

const PATH = '/io/keyvane/FocusedWindow';
const INTERFACE = `<node>
  <interface name="io.keyvane.FocusedWindow">
    <method name="Active">
      <arg type="s" direction="out" name="app_id"/>
      <arg type="u" direction="out" name="pid"/>
    </method>
    <method name="Windows">
      <arg type="a(su)" direction="out" name="windows"/>
    </method>
    <signal name="Changed">
      <arg type="s" name="app_id"/>
      <arg type="u" name="pid"/>
    </signal>
  </interface>
</node>`;

function describe(window) {
    if (!window)
        return ['', 0];
    const pid = window.get_pid();
    return [window.get_wm_class() || '', pid > 0 ? pid : 0];
}

class FocusedWindow {
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, PATH);
        this._focus = global.display.connect('notify::focus-window', () => {
            const [appId, pid] = describe(global.display.focus_window);
            this._exported.emit_signal('Changed', new GLib.Variant('(su)', [appId, pid]));
        });
    }

    disable() {
        global.display.disconnect(this._focus);
        this._exported.unexport();
        this._exported = null;
    }

    Active() {
        return describe(global.display.focus_window);
    }

    Windows() {
        return global.get_window_actors()
            .map(actor => actor.meta_window)
            .filter(window => window.get_window_type() === Meta.WindowType.NORMAL)
            .map(describe);
    }
}

function init() {
    return new FocusedWindow();
}
