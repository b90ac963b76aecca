// The window shell's page API: the window global `ShellBridge`. Every operation ends in
// `core.invoke`, which hands the command key, its arguments and options to the shell's
// internal bridge object and returns its promise.
(function () {
  "use strict";
  const internal = window.__KORVEL_INTERNAL__;
  if (!internal || window.ShellBridge) return;

  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;

  // ---- core -------------------------------------------------------------------------------
  function invoke(cmd, args = {}, options) {
    return internal.invoke(cmd, args, options);
  }
  function transformCallback(callback, once = false) {
    return internal.transformCallback(callback, once);
  }
  function convertFileSrc(filePath, protocol = "asset") {
    return protocol + "://localhost/" + encodeURIComponent(filePath);
  }
  function isShellBridge() {
    return true;
  }

  // A stream of messages from a command back to the page, keyed by a callback id.
  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage || function () {};
      this.id = transformCallback((message) => this.onmessage(message));
    }
    toJSON() {
      return "__korvel_channel__:" + this.id;
    }
  }

  // A native resource held by the shell, released through `plugin:resources|close`.
  class Resource {
    #rid;
    constructor(rid) {
      this.#rid = rid;
    }
    get rid() {
      return this.#rid;
    }
    async close() {
      return invoke("plugin:resources|close", { rid: this.rid });
    }
  }

  const core = freeze({ invoke, transformCallback, convertFileSrc, isShellBridge, Channel, Resource });

  // ---- event ------------------------------------------------------------------------------
  function eventTarget(target) {
    if (target === undefined || target === null) return { kind: "Any" };
    if (typeof target === "string") return { kind: "AnyLabel", label: target };
    return target;
  }

  async function unlistenEvent(event, eventId) {
    return internal.unlisten(event, eventId);
  }

  async function listen(event, handler, options = {}) {
    const id = internal.transformCallback(handler, false);
    try {
      const target = options.target === undefined ? undefined : eventTarget(options.target);
      await internal.listen(event, id, target);
    } catch (error) {
      internal.unregisterCallback(id);
      throw error;
    }
    return () => unlistenEvent(event, id);
  }

  async function once(event, handler, options = {}) {
    let unlisten = null;
    unlisten = await listen(
      event,
      (message) => {
        if (unlisten) unlisten();
        handler(message);
      },
      options
    );
    return unlisten;
  }

  async function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload });
  }

  async function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", { target: eventTarget(target), event, payload });
  }

  const WindowEvent = freeze({
    WINDOW_RESIZED: "window-resized",
    WINDOW_MOVED: "window-moved",
    WINDOW_CLOSE_REQUESTED: "window-close-requested",
    WINDOW_DESTROYED: "window-destroyed",
    WINDOW_FOCUS: "window-focus",
    WINDOW_BLUR: "window-blur",
    WINDOW_SCALE_FACTOR_CHANGED: "window-scale-factor-changed",
    WINDOW_THEME_CHANGED: "window-theme-changed",
  });
  const event = freeze({ listen, once, emit, emitTo, WindowEvent });

  // ---- dpi --------------------------------------------------------------------------------
  class LogicalSize {
    constructor(width, height) {
      this.type = "Logical";
      this.width = width;
      this.height = height;
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }
  class PhysicalSize {
    constructor(width, height) {
      this.type = "Physical";
      this.width = width;
      this.height = height;
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }
  class LogicalPosition {
    constructor(x, y) {
      this.type = "Logical";
      this.x = x;
      this.y = y;
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }
  class PhysicalPosition {
    constructor(x, y) {
      this.type = "Physical";
      this.x = x;
      this.y = y;
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }
  const dpi = freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });

  // ---- window -----------------------------------------------------------------------------
  function monitorFrom(value) {
    if (!value) return null;
    return {
      name: value.name,
      scaleFactor: value.scaleFactor,
      position: new PhysicalPosition(value.position.x, value.position.y),
      size: new PhysicalSize(value.size.width, value.size.height),
      workArea: value.workArea && {
        position: new PhysicalPosition(value.workArea.position.x, value.workArea.position.y),
        size: new PhysicalSize(value.workArea.size.width, value.workArea.size.height),
      },
    };
  }

  class Window {
    constructor(label) {
      this.label = label;
    }
    static getCurrent() {
      return currentWindow;
    }
    #call(command, args = {}) {
      return invoke("plugin:window|" + command, { label: this.label, ...args });
    }
    // Queries.
    async scaleFactor() {
      return this.#call("scale_factor");
    }
    async innerPosition() {
      const p = await this.#call("inner_position");
      return new PhysicalPosition(p.x, p.y);
    }
    async outerPosition() {
      const p = await this.#call("outer_position");
      return new PhysicalPosition(p.x, p.y);
    }
    async innerSize() {
      const s = await this.#call("inner_size");
      return new PhysicalSize(s.width, s.height);
    }
    async outerSize() {
      const s = await this.#call("outer_size");
      return new PhysicalSize(s.width, s.height);
    }
    async isFullscreen() {
      return this.#call("is_fullscreen");
    }
    async isMinimized() {
      return this.#call("is_minimized");
    }
    async isMaximized() {
      return this.#call("is_maximized");
    }
    async isFocused() {
      return this.#call("is_focused");
    }
    async isDecorated() {
      return this.#call("is_decorated");
    }
    async isResizable() {
      return this.#call("is_resizable");
    }
    async isMaximizable() {
      return this.#call("is_maximizable");
    }
    async isMinimizable() {
      return this.#call("is_minimizable");
    }
    async isClosable() {
      return this.#call("is_closable");
    }
    async isVisible() {
      return this.#call("is_visible");
    }
    async isEnabled() {
      return this.#call("is_enabled");
    }
    async isAlwaysOnTop() {
      return this.#call("is_always_on_top");
    }
    async title() {
      return this.#call("title");
    }
    async theme() {
      return this.#call("theme");
    }
    async activityName() {
      return this.#call("activity_name");
    }
    async sceneIdentifier() {
      return this.#call("scene_identifier");
    }
    // Operations.
    async center() {
      return this.#call("center");
    }
    async requestUserAttention(requestType) {
      return this.#call("request_user_attention", { value: requestType ?? null });
    }
    async setResizable(resizable) {
      return this.#call("set_resizable", { value: resizable });
    }
    async setEnabled(enabled) {
      return this.#call("set_enabled", { value: enabled });
    }
    async setMaximizable(maximizable) {
      return this.#call("set_maximizable", { value: maximizable });
    }
    async setMinimizable(minimizable) {
      return this.#call("set_minimizable", { value: minimizable });
    }
    async setClosable(closable) {
      return this.#call("set_closable", { value: closable });
    }
    async setTitle(title) {
      return this.#call("set_title", { value: title });
    }
    async maximize() {
      return this.#call("maximize");
    }
    async unmaximize() {
      return this.#call("unmaximize");
    }
    async toggleMaximize() {
      return this.#call("toggle_maximize");
    }
    async minimize() {
      return this.#call("minimize");
    }
    async unminimize() {
      return this.#call("unminimize");
    }
    async show() {
      return this.#call("show");
    }
    async hide() {
      return this.#call("hide");
    }
    async close() {
      return this.#call("close");
    }
    async destroy() {
      return this.#call("destroy");
    }
    async setDecorations(decorations) {
      return this.#call("set_decorations", { value: decorations });
    }
    async setShadow(enable) {
      return this.#call("set_shadow", { value: enable });
    }
    async setAlwaysOnTop(alwaysOnTop) {
      return this.#call("set_always_on_top", { value: alwaysOnTop });
    }
    async setAlwaysOnBottom(alwaysOnBottom) {
      return this.#call("set_always_on_bottom", { value: alwaysOnBottom });
    }
    async setContentProtected(value) {
      return this.#call("set_content_protected", { value });
    }
    async setSize(size) {
      return this.#call("set_size", { value: size });
    }
    async setMinSize(size) {
      return this.#call("set_min_size", { value: size ?? null });
    }
    async setMaxSize(size) {
      return this.#call("set_max_size", { value: size ?? null });
    }
    async setPosition(position) {
      return this.#call("set_position", { value: position });
    }
    async setFullscreen(fullscreen) {
      return this.#call("set_fullscreen", { value: fullscreen });
    }
    async setFocus() {
      return this.#call("set_focus");
    }
    async setIcon(icon) {
      return this.#call("set_icon", { value: icon });
    }
    async setSkipTaskbar(skip) {
      return this.#call("set_skip_taskbar", { value: skip });
    }
    async setCursorGrab(grab) {
      return this.#call("set_cursor_grab", { value: grab });
    }
    async setCursorVisible(visible) {
      return this.#call("set_cursor_visible", { value: visible });
    }
    async setCursorIcon(icon) {
      return this.#call("set_cursor_icon", { value: icon });
    }
    async setCursorPosition(position) {
      return this.#call("set_cursor_position", { value: position });
    }
    async setIgnoreCursorEvents(ignore) {
      return this.#call("set_ignore_cursor_events", { value: ignore });
    }
    async startDragging() {
      return this.#call("start_dragging");
    }
    async startResizeDragging(direction) {
      return this.#call("start_resize_dragging", { value: direction });
    }
    async setProgressBar(state) {
      return this.#call("set_progress_bar", { value: state });
    }
    async setTheme(theme) {
      return this.#call("set_theme", { value: theme ?? null });
    }
    // Events of this window.
    async listen(name, handler) {
      return listen(name, handler, { target: { kind: "Window", label: this.label } });
    }
    async once(name, handler) {
      return once(name, handler, { target: { kind: "Window", label: this.label } });
    }
    async emit(name, payload) {
      return emit(name, payload);
    }
    async emitTo(target, name, payload) {
      return emitTo(target, name, payload);
    }
  }

  // The shell gives each window and its web view the same label; the page learns it from
  // the shell's metadata when present, and window `main` is the only one there is otherwise.
  const metadata = window.__KORVEL_METADATA__ || {};
  const currentLabel = (metadata.currentWindow && metadata.currentWindow.label) || "main";
  const currentWindow = new Window(currentLabel);

  async function getAllWindows() {
    const labels = await invoke("plugin:window|get_all_windows");
    return labels.map((label) => new Window(label));
  }
  const windowApi = freeze({
    Window,
    getCurrentWindow: () => currentWindow,
    getAllWindows,
    currentMonitor: async () => monitorFrom(await invoke("plugin:window|current_monitor", { label: currentLabel })),
    primaryMonitor: async () => monitorFrom(await invoke("plugin:window|primary_monitor", { label: currentLabel })),
    monitorFromPoint: async (x, y) =>
      monitorFrom(await invoke("plugin:window|monitor_from_point", { label: currentLabel, x, y })),
    availableMonitors: async () =>
      (await invoke("plugin:window|available_monitors", { label: currentLabel })).map(monitorFrom),
    cursorPosition: async () => {
      const p = await invoke("plugin:window|cursor_position", { label: currentLabel });
      return new PhysicalPosition(p.x, p.y);
    },
  });

  // ---- webview, webviewWindow -------------------------------------------------------------
  class Webview {
    constructor(label) {
      this.label = label;
    }
    #call(command, args = {}) {
      return invoke("plugin:webview|" + command, { label: this.label, ...args });
    }
    async position() {
      return this.#call("webview_position");
    }
    async size() {
      return this.#call("webview_size");
    }
    async close() {
      return this.#call("webview_close");
    }
    async setSize(size) {
      return this.#call("set_webview_size", { value: size });
    }
    async setPosition(position) {
      return this.#call("set_webview_position", { value: position });
    }
    async setFocus() {
      return this.#call("set_webview_focus");
    }
    async setZoom(scaleFactor) {
      return this.#call("set_webview_zoom", { value: scaleFactor });
    }
    async reparent(window) {
      return this.#call("reparent", { window: typeof window === "string" ? window : window.label });
    }
    async clearAllBrowsingData() {
      return this.#call("clear_all_browsing_data");
    }
    async print() {
      return this.#call("print");
    }
    async listen(name, handler) {
      return listen(name, handler, { target: { kind: "Webview", label: this.label } });
    }
  }
  const currentWebview = new Webview(currentLabel);
  const webview = freeze({
    Webview,
    getCurrentWebview: () => currentWebview,
    getAllWebviews: async () => (await invoke("plugin:webview|get_all_webviews")).map((l) => new Webview(l)),
  });

  class WebviewWindow extends Window {
    async setZoom(scaleFactor) {
      return invoke("plugin:webview|set_webview_zoom", { label: this.label, value: scaleFactor });
    }
    async setBackgroundColor(color) {
      return invoke("plugin:window|set_background_color", { label: this.label, color });
    }
  }
  const currentWebviewWindow = new WebviewWindow(currentLabel);
  const webviewWindow = freeze({
    WebviewWindow,
    getCurrentWebviewWindow: () => currentWebviewWindow,
    getAllWebviewWindows: async () =>
      (await invoke("plugin:window|get_all_windows")).map((l) => new WebviewWindow(l)),
  });

  // ---- app --------------------------------------------------------------------------------
  const app = freeze({
    getName: () => invoke("plugin:app|name"),
    getVersion: () => invoke("plugin:app|version"),
    getIdentifier: () => invoke("plugin:app|identifier"),
    getShellVersion: () => invoke("plugin:app|app_shell_version"),
    show: () => invoke("plugin:app|app_show"),
    hide: () => invoke("plugin:app|app_hide"),
    defaultWindowIcon: async () => {
      const rid = await invoke("plugin:app|default_window_icon");
      return rid === null ? null : new Resource(rid);
    },
    setTheme: (theme) => invoke("plugin:app|set_app_theme", { theme: theme ?? null }),
  });

  // ---- image ------------------------------------------------------------------------------
  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke("plugin:image|new", { rgba: Array.from(rgba), width, height }));
    }
    static async fromBytes(bytes) {
      return new Image(await invoke("plugin:image|from_bytes", { bytes: Array.from(bytes) }));
    }
    static async fromPath(path) {
      return new Image(await invoke("plugin:image|from_path", { path }));
    }
    async rgba() {
      return new Uint8Array(await invoke("plugin:image|rgba", { rid: this.rid }));
    }
    async size() {
      return invoke("plugin:image|size", { rid: this.rid });
    }
  }
  const image = freeze({ Image });

  // ---- menu -------------------------------------------------------------------------------
  class MenuItemBase extends Resource {
    constructor(rid, id, kind) {
      super(rid);
      this.id = id;
      this.kind = kind;
    }
    async text() {
      return invoke("plugin:menu|text", { rid: this.rid, kind: this.kind });
    }
    async setText(text) {
      return invoke("plugin:menu|set_text", { rid: this.rid, kind: this.kind, text });
    }
    async isEnabled() {
      return invoke("plugin:menu|is_enabled", { rid: this.rid, kind: this.kind });
    }
    async setEnabled(enabled) {
      return invoke("plugin:menu|set_enabled", { rid: this.rid, kind: this.kind, enabled });
    }
  }
  async function newMenuItem(kind, options = {}) {
    const handler = new Channel(options.action ? () => options.action(options.id) : undefined);
    const [rid, id] = await invoke("plugin:menu|new", { kind, options, handler });
    return new MenuItemBase(rid, id, kind);
  }
  class Menu extends MenuItemBase {
    static async new(options) {
      const item = await newMenuItem("Menu", options);
      return new Menu(item.rid, item.id, "Menu");
    }
    static async default() {
      const [rid, id] = await invoke("plugin:menu|create_default");
      return new Menu(rid, id, "Menu");
    }
    async append(items) {
      return invoke("plugin:menu|append", { rid: this.rid, kind: this.kind, items });
    }
    async popup(at, window) {
      return invoke("plugin:menu|popup", { rid: this.rid, kind: this.kind, window: window ?? null, at: at ?? null });
    }
    async setAsAppMenu() {
      return invoke("plugin:menu|set_as_app_menu", { rid: this.rid });
    }
  }
  const menu = freeze({
    Menu,
    MenuItem: { new: (options) => newMenuItem("MenuItem", options) },
    Submenu: { new: (options) => newMenuItem("Submenu", options) },
    CheckMenuItem: { new: (options) => newMenuItem("Check", options) },
    IconMenuItem: { new: (options) => newMenuItem("Icon", options) },
    PredefinedMenuItem: { new: (options) => newMenuItem("Predefined", options) },
  });

  // ---- tray -------------------------------------------------------------------------------
  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }
    static async getById(id) {
      const rid = await invoke("plugin:tray|get_by_id", { id });
      return rid === null ? null : new TrayIcon(rid, id);
    }
    static async removeById(id) {
      return invoke("plugin:tray|remove_by_id", { id });
    }
    static async new(options = {}) {
      const handler = new Channel(options.action);
      const [rid, id] = await invoke("plugin:tray|new", { options: { ...options, action: undefined }, handler });
      return new TrayIcon(rid, id);
    }
    async setIcon(icon) {
      return invoke("plugin:tray|set_icon", { rid: this.rid, icon });
    }
    async setMenu(menu) {
      return invoke("plugin:tray|set_menu", { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null });
    }
    async setTooltip(tooltip) {
      return invoke("plugin:tray|set_tooltip", { rid: this.rid, tooltip });
    }
    async setTitle(title) {
      return invoke("plugin:tray|set_title", { rid: this.rid, title });
    }
    async setVisible(visible) {
      return invoke("plugin:tray|set_visible", { rid: this.rid, visible });
    }
    async setShowMenuOnLeftClick(onLeft) {
      return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft });
    }
  }
  const tray = freeze({ TrayIcon });

  // ---- path -------------------------------------------------------------------------------
  const BaseDirectory = freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8,
    Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15,
    AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22,
    Template: 23,
  });
  const resolveDirectory = (directory) => invoke("plugin:path|resolve_directory", { directory });
  const path = freeze({
    BaseDirectory,
    appDataDir: () => resolveDirectory(BaseDirectory.AppData),
    appConfigDir: () => resolveDirectory(BaseDirectory.AppConfig),
    appCacheDir: () => resolveDirectory(BaseDirectory.AppCache),
    appLogDir: () => resolveDirectory(BaseDirectory.AppLog),
    homeDir: () => resolveDirectory(BaseDirectory.Home),
    tempDir: () => resolveDirectory(BaseDirectory.Temp),
    downloadDir: () => resolveDirectory(BaseDirectory.Download),
    documentDir: () => resolveDirectory(BaseDirectory.Document),
    resourceDir: () => resolveDirectory(BaseDirectory.Resource),
    sep: () => "/",
    delimiter: () => ":",
    join: (...paths) => invoke("plugin:path|join", { paths }),
    normalize: (p) => invoke("plugin:path|normalize", { path: p }),
    resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
    dirname: (p) => invoke("plugin:path|dirname", { path: p }),
    basename: (p, ext) => invoke("plugin:path|basename", { path: p, ext }),
    extname: (p) => invoke("plugin:path|extname", { path: p }),
    isAbsolute: (p) => invoke("plugin:path|is_absolute", { path: p }),
  });

  // ---- mocks ------------------------------------------------------------------------------
  // Stand-ins for page tests that run outside the shell; inside it they refuse to work.
  const mocks = freeze({
    mockInvoke: () => {
      throw new Error("mocks are not available inside the shell");
    },
    mockWindowLabels: () => {
      throw new Error("mocks are not available inside the shell");
    },
    reset: () => {},
  });

  const bridge = {
    app, core, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow,
    window: windowApi,
  };
  defineProperty(window, "ShellBridge", { value: bridge, enumerable: true, writable: false, configurable: false });
})();
