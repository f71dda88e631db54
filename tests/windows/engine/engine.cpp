// A stand-in WebView2 loader and engine for tests under Wine: it answers the probe, creates an
// environment, a controller and a web view that record everything the shell asks of them, and plays the
// scripted navigations, new-window requests, messages and resource requests. Test-only: never installed
// or shipped.
#include "abi.h"
#include "record.h"
#include "script.h"

#include <ole2.h>
#include <shlobj.h>

#include <cwchar>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace {

// The version that both the probe and get_BrowserVersionString hand out, so the shell sees the
// same engine before and after creating an environment. Its major number, 145, also appears in the
// user agent below; the two are separate literals and have to be changed together to stay in
// agreement.
constexpr const wchar_t* k_version = L"145.0.3800.47";
constexpr const wchar_t* k_engine_user_agent =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    L"Chrome/145.0.0.0 Safari/537.36 Edg/145.0.0.0";

// Copies text into memory from the COM task allocator, because the shell receives these strings as
// out values and frees them with CoTaskMemFree. A text of 3 characters takes (3 + 1) * 2 = 8
// bytes, the last two being the terminator. Gives null when the allocation fails, and out_string
// turns that into E_OUTOFMEMORY.
LPWSTR co_string(std::wstring_view text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out != nullptr) {
        text.copy(out, text.size());
        out[text.size()] = L'\0';
    }
    return out;
}

// The shared answer of the UNUSED_IMPL methods: the call goes into the record under its object and
// method name, so a test shows which call the shell made that this engine does not play.
HRESULT not_implemented(const char* object, const char* method) {
    Record("not-implemented").str("object", object).str("method", method);
    return E_NOTIMPL;
}

bool same(REFIID a, const GUID& b) {
    return IsEqualGUID(a, b) != 0;
}

// Hands out `self` for IUnknown and the listed IIDs; logs every other request so a missing piece shows.
HRESULT query(IUnknown* self, const char* object, REFIID riid, void** out, std::initializer_list<GUID> iids) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // The object hands out the very pointer it was given, whatever IID was asked for. That holds
    // only where the listed interfaces form a single inheritance line and so share one address; a
    // class with two interface bases would need its own QueryInterface.
    bool known = same(riid, IID_IUnknown);
    for (const GUID& g : iids) {
        known = known || same(riid, g);
    }
    if (!known) {
        *out = nullptr;
        Record("qi-miss").str("object", object).str("iid", guid_text(riid));
        return E_NOINTERFACE;
    }
    // The reference is added before the pointer goes out, so the caller owns what it receives and
    // has to release it.
    self->AddRef();
    *out = self;
    return S_OK;
}

// Objects the engine keeps (environment, controller, web view, settings, profile) hold one reference
// of the engine's own, so a count reaching zero means the shell released more than it owned.
template <class T>
ULONG release(T* self, LONG& refs, const char* object, bool kept) {
    // The new count is kept in a local, because refs lives inside the object and can no longer be
    // read once the object is deleted below.
    LONG now = InterlockedDecrement(&refs);
    // For a kept object held by the engine and once by the shell the count is 2. The shell's own
    // Release gives 1, and a second one gives 0, which is recorded. Putting the count back to 1
    // restores the engine's reference, so the object stays usable and the next surplus Release is
    // recorded too.
    if (now < 0 || (kept && now == 0)) {
        Record("over-release").str("object", object).num("count", now);
        refs = 1;
        return 1;
    }
    // Objects that are not kept die here with their last reference. T is the concrete class and
    // not an interface, so the right destructor runs although the interfaces are what the shell
    // holds.
    if (now == 0) {
        delete self;
    }
    return ULONG(now);
}

// Gives a class its IUnknown methods and its count. The count starts at 1, which belongs to
// whoever wrote `new`: the engine for kept objects, the play functions for event arguments, and
// the shell for objects returned through an out parameter. The macro declares m_refs itself, so a
// class uses it once.
#define COM_IDENTITY(object, kept, ...)                                                                      \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {                             \
        return query(this, object, riid, out, {__VA_ARGS__});                                                \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                              \
        return ULONG(InterlockedIncrement(&m_refs));                                                         \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE Release() override {                                                             \
        return release(this, m_refs, object, kept);                                                          \
    }                                                                                                        \
    LONG m_refs = 1;

// Declares a method without parameters, so it fits only where the interface in abi.h declares that
// method without parameters as well; otherwise `override` stops the build. A method moved from
// here to a real implementation needs its full signature in both places.
#define UNUSED_IMPL(object, name)                                                                            \
    HRESULT STDMETHODCALLTYPE name() override {                                                              \
        return not_implemented(object, #name);                                                               \
    }

// ---- event handlers the shell attaches ----

class Events {
public:
    // Takes a reference on the handler that lasts until remove or clear. Tokens count up from 1
    // over all events together, so a token given out for one event is not found in the list of
    // another.
    HRESULT add(const char* object, const char* name, IUnknown* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            Record("add-handler-bad").str("object", object).str("name", name);
            return E_POINTER;
        }
        handler->AddRef();
        std::int64_t id = m_next++;
        m_handlers[name].emplace_back(id, handler);
        token->value = id;
        Record("add-handler").str("object", object).str("name", name).num("token", id);
        return S_OK;
    }
    // Looks only in the list of the named event. A token that is not there, for instance because
    // clear already dropped its handler, is recorded as unknown and still answered with S_OK, so
    // the shell's teardown runs on and the test can see the mismatch.
    HRESULT remove(const char* object, const char* name, EventRegistrationToken token) {
        auto& list = m_handlers[name];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->first == token.value) {
                it->second->Release();
                list.erase(it);
                Record("remove-handler").str("object", object).str("name", name).num("token", token.value);
                return S_OK;
            }
        }
        Record("remove-handler-unknown").str("object", object).str("name", name).num("token", token.value);
        return S_OK;
    }
    // The engine's browser process ended: no handler attached so far ever hears from it again.
    void clear() {
        for (auto& [name, list] : m_handlers) {
            for (auto& [id, h] : list) {
                h->Release();
            }
        }
        m_handlers.clear();
    }
    // Returns a snapshot in the order of attachment, with one reference per handler that the
    // caller has to release. The copy lets a handler attach or remove handlers while invoke_all
    // walks the list; one removed during the walk is still called in that round.
    [[nodiscard]] std::vector<IUnknown*> handlers(const std::string& name) {
        std::vector<IUnknown*> out;
        for (auto& [id, h] : m_handlers[name]) {
            h->AddRef();
            out.push_back(h);
        }
        return out;
    }

private:
    // Keyed by the event name alone, without the object, so the environment, the controller and
    // the web view share this table. Two objects offering an event of the same name would share
    // one list.
    std::map<std::string, std::vector<std::pair<std::int64_t, IUnknown*>>> m_handlers;
    std::int64_t m_next = 1;
};

// The add and remove pair of an event. The name given here is the key in g.events and must be
// spelled exactly as in the invoke_all call that raises the event, or the handlers are attached
// and not found.
#define EVENT_IMPL(object, name)                                                                             \
    HRESULT STDMETHODCALLTYPE add_##name(IUnknown* handler, EventRegistrationToken* token) override {        \
        return g.events.add(object, #name, handler, token);                                                  \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {                         \
        return g.events.remove(object, #name, token);                                                        \
    }

class EnvironmentImpl;
class ControllerImpl;
class WebViewImpl;

// The engine's whole state. The script fills `pending`; run_next takes one step at a time and
// plays it; a step that is done posts run_next again through `tasks`. The shell's calls change the
// same fields between steps. No field has a lock, because everything runs on the one thread that
// pumps the queue window.
struct Global {
    Script script;
    bool loaded = false;
    HWND queue = nullptr;
    // Work waiting for the queue window, oldest first. There is one WM_APP message for each entry,
    // which post and queue_proc keep in balance.
    std::deque<std::function<void()>> tasks;
    Events events;
    // These three hold the engine's own reference to the current generation's objects. They are
    // null until the shell's first successful creation and again after the browser process has
    // ended.
    EnvironmentImpl* environment = nullptr;
    ControllerImpl* controller = nullptr;
    WebViewImpl* webview = nullptr;
    // Steps still to be played. The script's steps are loaded once; Navigate and Reload put theirs
    // at the front, ahead of what the script has left.
    std::deque<Step> pending;
    // True while a run_next is posted or a step is in progress. Navigate and Reload post run_next
    // themselves only when this is false; a second run_next in the queue would play two steps at
    // once.
    bool playing = false;
    // Set once by finish and not cleared, so the final state is recorded a single time even when
    // the shell navigates again afterwards.
    bool finished = false;
    // The top-level window above the controller's parent. It hears the theme announcement and gets
    // WM_CLOSE at the end of the script.
    HWND root = nullptr;
    // The address of the document shown: the last navigation that was not cancelled. Empty before
    // the first one and after the browser process has ended.
    std::wstring source;
    UINT_PTR dialog_timer = 0;
    std::set<HWND> dialogs_seen;
    // One more each time the browser process ends; objects of an earlier generation are dead.
    int generation = 0;
    int environment_calls = 0;
    int controller_calls = 0;
    // Address space held back from the process while the shell reads an "out-of-memory" address.
    std::vector<void*> ballast;
};
Global g;

// Whether the n-th creation (counted from 1) fails as the script says.
bool fails(const std::optional<Failure>& failure, int number) {
    // No failure in the script means success for every call. With `from` = 2 the first creation
    // succeeds and the second, third and later ones fail, since the comparison is "at or after"
    // and not "equal".
    return failure && number >= failure->from;
}

void create_content_window(HWND parent);

void run_next();

// ---- the engine's own queue: completions and scripted events arrive later, on the shell's thread ----

LRESULT CALLBACK queue_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // One message runs one task. The task is moved out and removed from the deque before it is
    // called, because it may post further tasks or open a modal loop that enters this procedure
    // again, and that inner call must find the next task at the front and not the running one.
    if (msg == WM_APP && !g.tasks.empty()) {
        auto task = std::move(g.tasks.front());
        g.tasks.pop_front();
        task();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Defers a task until the shell's thread pumps messages, in its main loop or in a modal one. The
// task is stored before its message is posted, and messages to one window arrive in posting order,
// so tasks run first in, first out. Call it on the engine's thread only, as the deque has no lock.
void post(std::function<void()> task) {
    g.tasks.push_back(std::move(task));
    PostMessageW(g.queue, WM_APP, 0, 0);
}

BOOL CALLBACK collect_text(HWND child, LPARAM lp) {
    wchar_t text[1024];
    // Child windows without text add nothing. The others are joined by line breaks, so a label
    // "Not found" and a button "OK" become "Not found\nOK". A text longer than 1023 characters is
    // cut to fit the buffer.
    if (GetWindowTextW(child, text, 1024) > 0) {
        auto* all = reinterpret_cast<std::wstring*>(lp);
        if (!all->empty()) {
            *all += L"\n";
        }
        *all += text;
    }
    // TRUE keeps the enumeration going to the next child window.
    return TRUE;
}

// Dialogs that the shell or the system show on this thread (the missing-engine dialog, Wine's message
// when no handler is registered for a scheme) are recorded and answered with OK, so a test never
// waits on a window nobody can see; a script with leave-dialogs leaves them to the test's person.
BOOL CALLBACK find_dialog(HWND hwnd, LPARAM) {
    wchar_t cls[64];
    GetClassNameW(hwnd, cls, 64);
    // "#32770" is the window class of system dialogs. A dialog that is not visible yet is passed
    // over without being remembered, so a later tick of the timer still picks it up once it shows;
    // one already seen is recorded and answered no second time.
    if (std::wstring_view(cls) != L"#32770" || !IsWindowVisible(hwnd) || g.dialogs_seen.count(hwnd) != 0) {
        return TRUE;
    }
    g.dialogs_seen.insert(hwnd);
    wchar_t title[256];
    GetWindowTextW(hwnd, title, 256);
    std::wstring texts;
    // Collects the texts of all descendants, since the message of a dialog sits in its controls
    // and not in its own title.
    EnumChildWindows(hwnd, collect_text, reinterpret_cast<LPARAM>(&texts));
    Record("dialog").wstr("title", title).wstr("texts", texts.c_str());
    if (!g.script.leave_dialogs) {
        // Posted and not sent: the timer callback returns first and the dialog handles the click
        // from its own message loop. The message has the form a click on the OK button produces.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return TRUE;
}

// Runs inside other code's modal loops (ShellExecuteExW's message box), whose caller reads the thread's
// last error afterwards: it must come out as it went in.
void CALLBACK dialog_watch(HWND, UINT, UINT_PTR, DWORD) {
    DWORD last_error = GetLastError();
    // Looks at the windows of the current thread only, which is the shell's thread, because that
    // is where the timer was set and where its callback runs.
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, 0);
    SetLastError(last_error);
}

// Everything the engine does happens on the thread that first calls the loader, as with the real one.
void start_engine_thread_once() {
    // Both exported functions call this first, and the two conditions make every later call do
    // nothing. The log is opened before the script is loaded, so the lines the loader could not
    // read can be recorded straight away.
    if (!g.loaded) {
        g.loaded = true;
        open_log();
        g.script = load_script();
        for (auto& line : g.script.errors) {
            Record("script-error").str("line", line);
        }
        // A copy: playing consumes `pending`, while g.script keeps its steps and the failure
        // settings that later calls still consult.
        g.pending.assign(g.script.steps.begin(), g.script.steps.end());
    }
    if (g.queue == nullptr) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = queue_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KorvidTestEngineQueue";
        RegisterClassW(&wc);
        // A message-only window: it has no place on the screen and is not found by enumerating
        // top-level windows, so it carries the queue without showing up among the shell's own
        // windows.
        g.queue = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
        // A timer without a window, so its callback is run by whichever message loop of this
        // thread dispatches WM_TIMER, modal dialog loops included. That is how a dialog gets its
        // answer while the code that opened it is still waiting. It ticks about ten times a
        // second.
        g.dialog_timer = SetTimer(nullptr, 0, 100, dialog_watch);
    }
}

// ---- settings ----

class SettingsImpl final : public Settings9 {
public:
    COM_IDENTITY("settings", true, IID_Settings, IID_Settings2, IID_Settings3, IID_Settings4, IID_Settings5,
                 IID_Settings6, IID_Settings7, IID_Settings8, IID_Settings9)

#define BOOL_IMPL(name, initial)                                                                             \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                                             \
        if (value == nullptr)                                                                                \
            return E_POINTER;                                                                                \
        *value = flag(#name, initial);                                                                       \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                                              \
        Record("setting").str("name", #name).num("value", value);                                            \
        m_flags[#name] = value;                                                                              \
        return S_OK;                                                                                         \
    }

    // Initial values are the engine's defaults, so that "not touched" leaves something to compare.
    BOOL_IMPL(IsScriptEnabled, TRUE)
    BOOL_IMPL(IsWebMessageEnabled, TRUE)
    BOOL_IMPL(AreDefaultScriptDialogsEnabled, TRUE)
    BOOL_IMPL(IsStatusBarEnabled, TRUE)
    BOOL_IMPL(AreDevToolsEnabled, TRUE)
    BOOL_IMPL(AreDefaultContextMenusEnabled, TRUE)
    BOOL_IMPL(AreHostObjectsAllowed, TRUE)
    BOOL_IMPL(IsZoomControlEnabled, TRUE)
    BOOL_IMPL(IsBuiltInErrorPageEnabled, TRUE)
    BOOL_IMPL(AreBrowserAcceleratorKeysEnabled, TRUE)
    BOOL_IMPL(IsPasswordAutosaveEnabled, FALSE)
    BOOL_IMPL(IsGeneralAutofillEnabled, TRUE)
    BOOL_IMPL(IsPinchZoomEnabled, TRUE)
    BOOL_IMPL(IsSwipeNavigationEnabled, TRUE)
    BOOL_IMPL(IsReputationCheckingRequired, TRUE)
    BOOL_IMPL(IsNonClientRegionSupportEnabled, FALSE)
#undef BOOL_IMPL

    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        // The string is a fresh copy that the shell owns, so a later put_UserAgent does not change
        // what it already holds.
        if (value == nullptr) {
            return E_POINTER;
        }
        *value = co_string(m_user_agent);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        // Recorded before the null check, so a refused call is visible in the test's record as
        // well. The other setters that validate their input keep the same order.
        Record("setting").str("name", "UserAgent").wstr("value", value);
        if (value == nullptr) {
            return E_POINTER;
        }
        m_user_agent = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(std::int32_t* items) override {
        if (items == nullptr) {
            return E_POINTER;
        }
        *items = m_pdf_items;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(std::int32_t items) override {
        Record("setting").str("name", "HiddenPdfToolbarItems").num("value", items);
        m_pdf_items = items;
        return S_OK;
    }

    // The value last put, or the default passed in if the setter has not been called. Defaults are
    // not stored in m_flags, which is what lets record_state tell a setting put to its default
    // from one left alone.
    [[nodiscard]] BOOL flag(const char* name, BOOL initial) const {
        auto it = m_flags.find(name);
        return it == m_flags.end() ? initial : it->second;
    }
    [[nodiscard]] bool web_messages_enabled() const {
        // The default here repeats the one in the BOOL_IMPL line for IsWebMessageEnabled and has
        // to stay equal to it. play_message asks this before it delivers a message.
        return flag("IsWebMessageEnabled", TRUE) != 0;
    }

    // Writes two views of the settings. "settings" has the effective value of each getter in the
    // table; "settings_put" has only what the shell put. If it puts IsStatusBarEnabled to 0 and
    // nothing else, the first lists all settings with that one at 0, and the second is
    // {"IsStatusBarEnabled":0}.
    void record_state(Record& r) {
        using Getter = HRESULT (STDMETHODCALLTYPE Settings9::*)(BOOL*);
        // The effective values are read through the interface's own getters and not from m_flags,
        // so the defaults in the BOOL_IMPL lines count. A setting added there needs a row here
        // too, or it is absent from "settings".
        static const std::pair<const char*, Getter> getters[] = {
            {"IsScriptEnabled", &Settings9::get_IsScriptEnabled},
            {"IsWebMessageEnabled", &Settings9::get_IsWebMessageEnabled},
            {"AreDefaultScriptDialogsEnabled", &Settings9::get_AreDefaultScriptDialogsEnabled},
            {"IsStatusBarEnabled", &Settings9::get_IsStatusBarEnabled},
            {"AreDevToolsEnabled", &Settings9::get_AreDevToolsEnabled},
            {"AreDefaultContextMenusEnabled", &Settings9::get_AreDefaultContextMenusEnabled},
            {"AreHostObjectsAllowed", &Settings9::get_AreHostObjectsAllowed},
            {"IsZoomControlEnabled", &Settings9::get_IsZoomControlEnabled},
            {"IsBuiltInErrorPageEnabled", &Settings9::get_IsBuiltInErrorPageEnabled},
            {"AreBrowserAcceleratorKeysEnabled", &Settings9::get_AreBrowserAcceleratorKeysEnabled},
            {"IsPasswordAutosaveEnabled", &Settings9::get_IsPasswordAutosaveEnabled},
            {"IsGeneralAutofillEnabled", &Settings9::get_IsGeneralAutofillEnabled},
            {"IsPinchZoomEnabled", &Settings9::get_IsPinchZoomEnabled},
            {"IsSwipeNavigationEnabled", &Settings9::get_IsSwipeNavigationEnabled},
            {"IsReputationCheckingRequired", &Settings9::get_IsReputationCheckingRequired},
            {"IsNonClientRegionSupportEnabled", &Settings9::get_IsNonClientRegionSupportEnabled},
        };
        std::string values = "{";
        for (auto& [name, getter] : getters) {
            BOOL value = FALSE;
            (this->*getter)(&value);
            // The text starts as "{" with length 1, so the length test leaves out the comma before
            // the first entry and puts one before each later entry.
            values += (values.size() > 1 ? "," : "") + json_quote(name) + ":" + std::to_string(value);
        }
        r.raw("settings", values + "}");
        std::string all = "{";
        for (auto& [name, value] : m_flags) {
            all += (all.size() > 1 ? "," : "") + json_quote(name) + ":" + std::to_string(value);
        }
        all += "}";
        r.raw("settings_put", all).str("user_agent", to_utf8(m_user_agent));
    }

private:
    // Holds only settings the shell has put, under the name without get_ or put_.
    std::map<std::string, BOOL> m_flags;
    std::wstring m_user_agent = k_engine_user_agent;
    std::int32_t m_pdf_items = 0;
};

// ---- profile ----

class ProfileImpl final : public Profile {
public:
    COM_IDENTITY("profile", true, IID_Profile)

    explicit ProfileImpl(std::wstring path) : m_path(std::move(path)) {}

    HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override { return out(value, L"Default"); }
    HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override {
        if (value == nullptr) {
            return E_POINTER;
        }
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* value) override { return out(value, m_path); }
    HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* value) override {
        return out(value, m_downloads);
    }
    HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR value) override {
        // A null path is taken as an empty one, so m_downloads always has a string to hand out.
        Record("profile-put").str("name", "DefaultDownloadFolderPath").wstr("value", value);
        m_downloads = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PreferredColorScheme(PreferredColorScheme* value) override {
        if (value == nullptr) {
            return E_POINTER;
        }
        *value = m_scheme;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_PreferredColorScheme(PreferredColorScheme value) override {
        // Recorded before the range check, so a refused value shows in the record while the stored
        // scheme stays as it was. Accepted values are 0, 1 and 2.
        Record("profile-put").str("name", "PreferredColorScheme").num("value", value);
        if (value < 0 || value > 2) {
            return E_INVALIDARG;
        }
        m_scheme = value;
        return S_OK;
    }

    // Read by finish for the final state, without going through the COM getter.
    [[nodiscard]] PreferredColorScheme scheme() const { return m_scheme; }

private:
    static HRESULT out(LPWSTR* value, const std::wstring& text) {
        if (value == nullptr) {
            return E_POINTER;
        }
        *value = co_string(text);
        return S_OK;
    }
    std::wstring m_path;
    std::wstring m_downloads = L"C:\\users\\Public\\Downloads";
    PreferredColorScheme m_scheme = 0;
};

// ---- deferrals and event arguments ----

// Runs `done` once the handlers have returned and every deferral they took has been completed.
class Completion {
public:
    explicit Completion(std::function<void()> done) : m_done(std::move(done)) {}
    // One hold for each deferral taken. The count starts at 1 for the handlers' run, so a deferral
    // completed while handlers are still running cannot bring it to zero.
    void hold() { ++m_holds; }
    void release_hold() {
        // With two deferrals the count goes 1, 2, 3. The end of the handlers makes it 2, the first
        // completion 1 and the second 0, and then the answer is read. Without deferrals the end of
        // the handlers brings it to 0 at once.
        if (--m_holds == 0 && m_done) {
            // Taken out of the member and cleared before the call, so `done` runs at most once,
            // even if it leads back into this object.
            auto done = std::move(m_done);
            m_done = nullptr;
            done();
        }
    }

private:
    int m_holds = 1; // the handlers' own run
    std::function<void()> m_done;
};

class DeferralImpl final : public Deferral {
public:
    COM_IDENTITY("deferral", false, IID_Deferral)

    DeferralImpl(std::shared_ptr<Completion> completion, const char* what)
        : m_completion(std::move(completion)), m_what(what) {
        // The hold is taken in the constructor, while the handler that asked for the deferral is
        // still running and the first hold is still in place. Only Complete drops it again: a
        // deferral that is released without being completed leaves the step waiting.
        m_completion->hold();
        Record("deferral-taken").str("for", m_what);
    }
    HRESULT STDMETHODCALLTYPE Complete() override {
        // The second call is recorded and refused. Letting it through would drop a hold that
        // belongs to another deferral or to the handlers' run, and the answer would be read too
        // early.
        if (m_completed) {
            Record("deferral-completed-twice").str("for", m_what);
            return E_UNEXPECTED;
        }
        m_completed = true;
        Record("deferral-completed").str("for", m_what);
        auto completion = m_completion;
        // The hold is dropped from the queue, so the shell's Complete call returns before the
        // answer is read and the next step starts. The task has its own share of the completion,
        // because the shell may release this deferral before the task runs.
        post([completion] { completion->release_hold(); });
        return S_OK;
    }

private:
    std::shared_ptr<Completion> m_completion;
    const char* m_what;
    bool m_completed = false;
};

// The usual way of handing out a string: null out pointers are refused, and a failed allocation
// becomes an error and not a null string with a success code.
HRESULT out_string(LPWSTR* value, const std::wstring& text) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = co_string(text);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Normalises to TRUE or FALSE, so a getter gives 1 even where a setter stored some other nonzero
// BOOL.
HRESULT out_bool(BOOL* value, bool v) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = v ? TRUE : FALSE;
    return S_OK;
}

void give_back_address_space();

// The largest region of address space the process can still reserve, up to `cap`.
SIZE_T largest_free_region(SIZE_T cap) {
    // A binary search in which `low` is a size that could be reserved, or 0, and `high` is the cap
    // or a size that could not. With a 1 MiB cap and one free region of 300 KiB: 512 fails, 256
    // works, 384 fails, 320 fails, and the result is 256 KiB. Each successful trial is released at
    // once.
    SIZE_T low = 0, high = cap;
    while (high - low > 0x10000) {
        // Sizes are rounded down to multiples of 64 KiB, the granularity at which Windows places
        // reservations. The search stops when the bounds are that close, so the result may fall
        // short of the true size by up to 64 KiB, also when the whole cap is free.
        SIZE_T mid = (low + (high - low) / 2) & ~SIZE_T(0xFFFF);
        if (void* p = VirtualAlloc(nullptr, mid, MEM_RESERVE, PAGE_NOACCESS)) {
            VirtualFree(p, 0, MEM_RELEASE);
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

// The kernel's limit on this process's address space (RLIMIT_AS). This engine runs under Wine on
// x86-64 Linux only, so it asks the kernel itself, with prlimit64 on its own process. The test sets the
// limit this way, for the shell's process alone and only while the address space is held back, and not
// on the whole Wine process tree from its start: Wine's desktop and service processes, started by the
// shell's, then never run under it (under it, one of them now and then crashed, reading address 8).
struct AddressSpaceLimit {
    // Laid out as the kernel's 64-bit limit pair, the limit in force first and its ceiling second.
    // The system call reads and writes it directly, so order and width must stay.
    unsigned long long current = 0;
    unsigned long long maximum = 0;
};

// Sets the limit from `wanted` and stores the previous one in `before`; either may be null, which
// skips that half. Being the bare system call, it returns 0 on success and a negative error number
// on failure, and does not touch errno.
long long prlimit_address_space(const AddressSpaceLimit* wanted, AddressSpaceLimit* before) {
    constexpr long long prlimit64_call = 302; // x86-64 Linux
    constexpr long long address_space = 9;    // RLIMIT_AS
    long long result;
    // The fourth argument of a Linux system call travels in r10, because the syscall instruction
    // itself overwrites rcx and r11. Those two are listed as clobbered for the same reason, and
    // "memory" tells the compiler that the two structures are read and written behind its back.
    register AddressSpaceLimit* fourth asm("r10") = before;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(prlimit64_call), "D"(0LL), "S"(address_space), "d"(wanted), "r"(fourth)
                 : "rcx", "r11", "memory");
    return result;
}

// The limit the test asks for (KORVID_TEST_ADDRESS_SPACE_LIMIT, bytes), and the one it replaced.
std::optional<AddressSpaceLimit> g_limit_before;

void limit_address_space() {
    wchar_t value[32];
    // The return value is 0 when the variable is unset or empty, and at least the buffer's size
    // when the text did not fit; in both cases no limit is set.
    const DWORD n =
        GetEnvironmentVariableW(L"KORVID_TEST_ADDRESS_SPACE_LIMIT", value, DWORD(std::size(value)));
    // A limit already in force is left alone. Reading the limit again at that point would store
    // the lowered value as the one to go back to.
    if (n == 0 || n >= std::size(value) || g_limit_before) {
        return;
    }
    AddressSpaceLimit before;
    if (prlimit_address_space(nullptr, &before) != 0) {
        Record("address-space-limit-failed");
        return;
    }
    // Only the limit in force is lowered, and the ceiling is kept as it was. A process without
    // privileges may raise its limit again up to the ceiling, but cannot raise a ceiling it has
    // lowered, so changing both would make lift_address_space_limit fail.
    const AddressSpaceLimit wanted{std::wcstoull(value, nullptr, 10), before.maximum};
    if (prlimit_address_space(&wanted, nullptr) != 0) {
        Record("address-space-limit-failed");
        return;
    }
    // Stored only once the new limit is in force, so its presence means there is something to
    // lift.
    g_limit_before = before;
}

// Puts the saved pair back and forgets it, so that a second call does nothing and a later step can
// limit the process anew.
void lift_address_space_limit() {
    if (g_limit_before) {
        prlimit_address_space(&*g_limit_before, nullptr);
        g_limit_before.reset();
    }
}

// Leaves the process `room` bytes of address space and no more, by reserving everything else (never
// committed: it costs no memory). Only works under a limit on the process's address space, which the
// test sets; without one, nothing is taken beyond `cap` and the record says so.
void take_address_space(SIZE_T room) {
    // 64 GiB. This bounds the search when the process runs under no limit.
    constexpr SIZE_T cap = SIZE_T(64) << 30;
    limit_address_space();
    // The room is reserved first and released last. While the loop fills up everything else, this
    // region is held out of it, so at the end it is free in one piece and not scattered over small
    // gaps.
    void* kept = VirtualAlloc(nullptr, room, MEM_RESERVE, PAGE_NOACCESS);
    SIZE_T taken = 0;
    bool limited = true;
    // Takes the largest free region again and again. The loop ends when the remaining pieces are
    // under 1 MiB, when a reservation fails although the search had just found it, or when the
    // search finds all it asked for, which means there is no limit.
    for (;;) {
        SIZE_T region = largest_free_region(cap - taken);
        // The 64 KiB is the search's own shortfall: with the whole cap free, largest_free_region
        // still stops up to that much below it, so an exact comparison would miss the case.
        if (region + 0x10000 >= cap - taken) {
            // All that was asked for: no limit in sight, and taking more would cost real memory for
            // the system's bookkeeping of the reservations.
            limited = false;
            break;
        }
        if (region < (SIZE_T(1) << 20)) {
            break;
        }
        void* p = VirtualAlloc(nullptr, region, MEM_RESERVE, PAGE_NOACCESS);
        if (p == nullptr) {
            break;
        }
        // Remembered for give_back_address_space, which has to release each reservation by its own
        // base address.
        g.ballast.push_back(p);
        taken += region;
    }
    if (kept != nullptr) {
        VirtualFree(kept, 0, MEM_RELEASE);
    }
    Record("address-space-taken")
        .num("taken_mib", std::int64_t(taken >> 20))
        .num("room_mib", std::int64_t(room >> 20))
        .flag("room_kept", kept != nullptr)
        .flag("process_limited", limited);
    // Without a limit the squeeze has no effect, so whatever was reserved is returned and a limit
    // that was set is lifted again before the address is handed out.
    if (!limited) {
        give_back_address_space();
    }
}

// Called after the handlers of each navigation and new-window request, whether or not space was
// taken. With no ballast it lifts a limit if there is one and records nothing.
void give_back_address_space() {
    if (g.ballast.empty()) {
        lift_address_space_limit();
        return;
    }
    for (void* p : g.ballast) {
        VirtualFree(p, 0, MEM_RELEASE);
    }
    g.ballast.clear();
    // The record line follows the release and the lifting, so it is written when the process has
    // its room back.
    lift_address_space_limit();
    Record("address-space-given-back");
}

// An address as the shell reads it: as scripted, or with long_padding 'a's appended ("long"); for
// "out-of-memory", read while the process has room for it and for little else.
HRESULT out_address(LPWSTR* value, const std::wstring& uri, Step::Address how) {
    if (how == Step::Address::plain) {
        return out_string(value, uri);
    }
    if (value == nullptr) {
        return E_POINTER;
    }
    // Two bytes per character, with one more character for the terminator.
    const SIZE_T bytes = (uri.size() + long_padding + 1) * sizeof(wchar_t);
    // An empty ballast means this is the first such read in the current event. A second read of
    // the same address finds the space already taken and has to manage with what is left. As an
    // example of the sizes, a copy of 3 MiB gets a room of 4 MiB; after the copy 1 MiB remains,
    // and a UTF-8 conversion of the address would need 1.5 MiB.
    if (how == Step::Address::out_of_memory && g.ballast.empty()) {
        // Room for this copy and a third of it more: not enough for another copy of half its size,
        // which is what a conversion to UTF-8 asks for at least.
        take_address_space(bytes + bytes / 3);
    }
    *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    // An expected outcome when the address is read more than once in the squeezed process, so it
    // has its own record line and ends in an ordinary error code.
    if (*value == nullptr) {
        Record("long-address-not-allocated");
        return E_OUTOFMEMORY;
    }
    // The copy is filled in place, with no temporary string of the padded length, since the
    // process may have no room for one.
    std::copy(uri.begin(), uri.end(), *value);
    std::fill_n(*value + uri.size(), long_padding, L'a');
    (*value)[uri.size() + long_padding] = L'\0';
    Record("long-address-handed-out").num("length", std::int64_t(uri.size() + long_padding));
    return S_OK;
}

class HeadersIteratorImpl final : public HttpHeadersIterator {
public:
    COM_IDENTITY("headers-iterator", false, IID_HttpHeadersIterator)

    explicit HeadersIteratorImpl(std::vector<std::pair<std::wstring, std::wstring>> items)
        : m_items(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (name == nullptr || value == nullptr) {
            return E_POINTER;
        }
        // Past the last header there is nothing to give out; an iterator over an empty list is in
        // this state from the start.
        if (m_at >= m_items.size()) {
            return HRESULT(0x8000000BL); // E_BOUNDS
        }
        *name = co_string(m_items[m_at].first);
        *value = co_string(m_items[m_at].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        return out_bool(has, m_at < m_items.size());
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
        // The position stops at one past the end, so further calls keep answering FALSE and do not
        // run on.
        if (m_at < m_items.size()) {
            ++m_at;
        }
        return out_bool(has_next, m_at < m_items.size());
    }

private:
    // The iterator's own copy of the headers, so it does not depend on the collection it came from
    // staying alive or unchanged.
    std::vector<std::pair<std::wstring, std::wstring>> m_items;
    size_t m_at = 0;
};

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Header names compare without regard to case, as HTTP defines them. A null name equals nothing,
// so lookups with one find no header.
bool same_name(const std::wstring& a, LPCWSTR b) {
    return b != nullptr && _wcsicmp(a.c_str(), b) == 0;
}

// Keeps the original order and every duplicate. GetHeader therefore returns the first of several
// headers with the same name, while GetHeaders walks through all of them.
HeaderList matching(const HeaderList& all, LPCWSTR name) {
    HeaderList out;
    for (auto& h : all) {
        if (same_name(h.first, name)) {
            out.push_back(h);
        }
    }
    return out;
}

class RequestHeadersImpl final : public HttpRequestHeaders {
public:
    COM_IDENTITY("request-headers", false, IID_HttpRequestHeaders)

    explicit RequestHeadersImpl(HeaderList items) : m_items(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        auto found = matching(m_items, name);
        if (found.empty()) {
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        return out_string(value, found.front().second);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, HttpHeadersIterator** it) override {
        if (it == nullptr) {
            return E_POINTER;
        }
        *it = new HeadersIteratorImpl(matching(m_items, name));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
        return out_bool(contains, !matching(m_items, name).empty());
    }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
        // Recorded only: m_items stays as it was, so a later GetHeader still gives the engine's
        // own value. RemoveHeader works the same way.
        Record("request-header-set").wstr("name", name).wstr("value", value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
        Record("request-header-remove").wstr("name", name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIterator(HttpHeadersIterator** it) override {
        if (it == nullptr) {
            return E_POINTER;
        }
        *it = new HeadersIteratorImpl(m_items);
        return S_OK;
    }

private:
    HeaderList m_items;
};

class ResponseHeadersImpl final : public HttpResponseHeaders {
public:
    COM_IDENTITY("response-headers", false, IID_HttpResponseHeaders)

    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
        if (name == nullptr || value == nullptr) {
            return E_POINTER;
        }
        // Appends without looking for the name, so a header given twice is present twice, and both
        // show in the recorded response.
        m_items.emplace_back(name, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
        return out_bool(contains, !matching(m_items, name).empty());
    }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        auto found = matching(m_items, name);
        if (found.empty()) {
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        return out_string(value, found.front().second);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, HttpHeadersIterator** it) override {
        if (it == nullptr) {
            return E_POINTER;
        }
        *it = new HeadersIteratorImpl(matching(m_items, name));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIterator(HttpHeadersIterator** it) override {
        if (it == nullptr) {
            return E_POINTER;
        }
        *it = new HeadersIteratorImpl(m_items);
        return S_OK;
    }

    // Public because ResponseImpl fills it from the parsed header text and reads it back when it
    // records the response.
    HeaderList m_items;
};

// "Name: value" lines separated by CR LF, as the shell hands them to CreateWebResourceResponse.
HeaderList parse_headers(LPCWSTR text) {
    HeaderList out;
    if (text == nullptr) {
        return out;
    }
    std::wstring all = text;
    size_t start = 0;
    // A trace: for "Content-Type: text/html\r\nX-A: 1" the first round cuts the line at the CR LF,
    // and `start` moves two characters past it. The second round finds no CR LF, takes the rest
    // and sets `start` to the end, which finishes the loop.
    while (start < all.size()) {
        size_t end = all.find(L"\r\n", start);
        std::wstring line = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Moved on before the line is looked at, so the `continue` for an empty line cannot repeat
        // the same position for ever.
        start = end == std::wstring::npos ? all.size() : end + 2;
        size_t colon = line.find(L':');
        if (line.empty()) {
            continue;
        }
        // Splits at the first colon, so a value may contain colons itself. A line without a colon
        // becomes a name with an empty value and so stays visible in the record.
        std::wstring name = line.substr(0, colon);
        std::wstring value = colon == std::wstring::npos ? L"" : line.substr(colon + 1);
        // Only spaces in front of the value are dropped; those at its end are kept, so a test sees
        // them.
        while (!value.empty() && value.front() == L' ') {
            value.erase(0, 1);
        }
        out.emplace_back(name, value);
    }
    return out;
}

class ResponseImpl final : public WebResourceResponse {
public:
    COM_IDENTITY("response", false, IID_WebResourceResponse)

    ResponseImpl(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
        : m_content(content), m_status(status), m_reason(reason != nullptr ? reason : L"") {
        // The response keeps the stream alive by itself, since the shell may release its own
        // reference right after CreateWebResourceResponse returns.
        if (m_content != nullptr) {
            m_content->AddRef();
        }
        // m_headers is created by its member initialiser, so it exists before the constructor's
        // body runs.
        m_headers->m_items = parse_headers(headers);
    }
    ~ResponseImpl() {
        if (m_content != nullptr) {
            m_content->Release();
        }
        m_headers->Release();
    }

    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        if (content == nullptr) {
            return E_POINTER;
        }
        *content = m_content;
        if (m_content != nullptr) {
            m_content->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        // The new stream gets its reference before the old one loses its own. If both are the same
        // object, the other order could destroy it in between.
        if (content != nullptr) {
            content->AddRef();
        }
        if (m_content != nullptr) {
            m_content->Release();
        }
        m_content = content;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(HttpResponseHeaders** headers) override {
        if (headers == nullptr) {
            return E_POINTER;
        }
        m_headers->AddRef();
        *headers = m_headers;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        if (status == nullptr) {
            return E_POINTER;
        }
        *status = m_status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        m_status = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return out_string(reason, m_reason);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        m_reason = reason != nullptr ? reason : L"";
        return S_OK;
    }

    // What a page would receive: the status line, the headers and the body bytes.
    void record(Record& r) const {
        r.num("status", m_status).str("reason", to_utf8(m_reason));
        std::string headers = "[";
        for (auto& [name, value] : m_headers->m_items) {
            headers += (headers.size() > 1 ? "," : "") + std::string("[") + json_quote(to_utf8(name)) + "," +
                       json_quote(to_utf8(value)) + "]";
        }
        r.raw("headers", headers + "]");
        // No stream is recorded as a null body, which a test can tell from a stream holding no
        // bytes, recorded as an empty string with length 0.
        if (m_content == nullptr) {
            r.null("body");
            return;
        }
        // A stream the shell has just written may have its position at the end. Without going back
        // to the start the recorded body would be empty.
        LARGE_INTEGER zero{};
        m_content->Seek(zero, STREAM_SEEK_SET, nullptr);
        std::string body;
        char buf[4096];
        ULONG got = 0;
        // Reads in blocks of up to 4096 bytes until a read fails or brings nothing. The body is
        // kept as raw bytes with its length beside it, so zero bytes do not cut it short.
        while (SUCCEEDED(m_content->Read(buf, sizeof buf, &got)) && got > 0) {
            body.append(buf, got);
        }
        r.str("body", body).num("body_length", std::int64_t(body.size()));
    }

private:
    IStream* m_content;
    int m_status;
    std::wstring m_reason;
    ResponseHeadersImpl* m_headers = new ResponseHeadersImpl;
};

class RequestImpl final : public WebResourceRequest {
public:
    COM_IDENTITY("request", false, IID_WebResourceRequest)

    explicit RequestImpl(std::wstring uri) : m_uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_string(uri, m_uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
        // Changes to the request are recorded and not applied: get_Uri and get_Method go on giving
        // the scripted address and GET. put_Content is handled alike.
        Record("request-put").str("name", "Uri").wstr("value", uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return out_string(method, L"GET"); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
        Record("request-put").str("name", "Method").wstr("value", method);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        if (content == nullptr) {
            return E_POINTER;
        }
        *content = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override {
        Record("request-put").str("name", "Content");
        return S_OK;
    }
    // Builds a new collection at each call, with one fixed header, and the caller owns it.
    HRESULT STDMETHODCALLTYPE get_Headers(HttpRequestHeaders** headers) override {
        if (headers == nullptr) {
            return E_POINTER;
        }
        *headers = new RequestHeadersImpl(HeaderList{{L"Accept", L"*/*"}});
        return S_OK;
    }

private:
    std::wstring m_uri;
};

class NavigationArgs final : public NavigationStartingEventArgs {
public:
    COM_IDENTITY("navigation-args", false, IID_NavigationStartingEventArgs)

    NavigationArgs(std::wstring uri, bool user, bool redirect, UINT64 id, Step::Address address)
        : m_uri(std::move(uri)), m_user(user), m_redirect(redirect), m_id(id), m_address(address) {}
    // Goes through out_address, so the step's address mode takes effect at the moment the shell
    // reads the address and not when the event is raised.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_address(uri, m_uri, m_address); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return out_bool(value, m_user); }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return out_bool(value, m_redirect); }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(HttpRequestHeaders** headers) override {
        if (headers == nullptr) {
            return E_POINTER;
        }
        *headers = new RequestHeadersImpl(HeaderList{});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        return out_bool(cancel, m_cancel != FALSE);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        // Recorded at each call, while only the last value counts: play_navigation reads m_cancel
        // after all handlers have returned.
        Record("navigation-put-cancel").num("value", cancel);
        m_cancel = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        if (id == nullptr) {
            return E_POINTER;
        }
        *id = m_id;
        return S_OK;
    }

    // Public so that the script player can read the outcome straight from the object once the
    // handlers are done.
    std::wstring m_uri;
    bool m_user, m_redirect;
    UINT64 m_id;
    Step::Address m_address;
    BOOL m_cancel = FALSE;
};

class FeaturesImpl final : public WindowFeatures {
public:
    COM_IDENTITY("window-features", false, IID_WindowFeatures)

    HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* v) override { return read_bool(v, "HasPosition"); }
    HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* v) override { return read_bool(v, "HasSize"); }
    HRESULT STDMETHODCALLTYPE get_Left(UINT32* v) override { return read_num(v, "Left"); }
    HRESULT STDMETHODCALLTYPE get_Top(UINT32* v) override { return read_num(v, "Top"); }
    HRESULT STDMETHODCALLTYPE get_Height(UINT32* v) override { return read_num(v, "Height"); }
    HRESULT STDMETHODCALLTYPE get_Width(UINT32* v) override { return read_num(v, "Width"); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* v) override { return read_bool(v, "MenuBar"); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* v) override { return read_bool(v, "Status"); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* v) override { return read_bool(v, "Toolbar"); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* v) override {
        return read_bool(v, "ScrollBars");
    }

private:
    // The popup policy never reads the features; a read is recorded so a test can tell.
    static HRESULT read_bool(BOOL* v, const char* name) {
        // Each read is recorded before the answer, which is a plain "not set" or 0.
        Record("window-features-read").str("name", name);
        return out_bool(v, false);
    }
    static HRESULT read_num(UINT32* v, const char* name) {
        Record("window-features-read").str("name", name);
        if (v == nullptr) {
            return E_POINTER;
        }
        *v = 0;
        return S_OK;
    }
};

class NewWindowArgs final : public NewWindowRequestedEventArgs {
public:
    COM_IDENTITY("new-window-args", false, IID_NewWindowRequestedEventArgs)

    NewWindowArgs(std::wstring uri, bool user, Step::Address address, std::shared_ptr<Completion> completion)
        : m_uri(std::move(uri)), m_user(user), m_address(address), m_completion(std::move(completion)) {}
    // The supplied web view is released here, with the arguments, so it stays alive until the
    // answer has been recorded.
    ~NewWindowArgs() {
        if (m_new_window != nullptr) {
            m_new_window->Release();
        }
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return out_address(uri, m_uri, m_address); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(WebView* webview) override {
        Record("new-window-put-new-window").flag("null", webview == nullptr);
        // The reference to the new view is taken before the old one is dropped, so putting the
        // same view twice does not destroy it in between.
        if (webview != nullptr) {
            webview->AddRef();
        }
        if (m_new_window != nullptr) {
            m_new_window->Release();
        }
        m_new_window = webview;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(WebView** webview) override {
        if (webview == nullptr) {
            return E_POINTER;
        }
        *webview = m_new_window;
        if (m_new_window != nullptr) {
            m_new_window->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        Record("new-window-put-handled").num("value", handled);
        m_handled = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        return out_bool(handled, m_handled != FALSE);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return out_bool(value, m_user); }
    // Each call makes a new deferral with its own hold on the shared completion. The answer waits
    // for all of them.
    HRESULT STDMETHODCALLTYPE GetDeferral(Deferral** deferral) override {
        if (deferral == nullptr) {
            return E_POINTER;
        }
        *deferral = new DeferralImpl(m_completion, "new-window");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(WindowFeatures** features) override {
        if (features == nullptr) {
            return E_POINTER;
        }
        Record("window-features-taken");
        *features = new FeaturesImpl;
        return S_OK;
    }

    // Public because the completion in play_new_window reads the address, the handled flag and the
    // supplied view when it works out the outcome.
    std::wstring m_uri;
    bool m_user;
    Step::Address m_address;
    std::shared_ptr<Completion> m_completion;
    WebView* m_new_window = nullptr;
    BOOL m_handled = FALSE;
};

class MessageArgs final : public WebMessageReceivedEventArgs {
public:
    COM_IDENTITY("message-args", false, IID_WebMessageReceivedEventArgs)

    MessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
        : m_source(std::move(source)), m_json(std::move(json)), m_text(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return out_string(source, m_source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return out_string(json, m_json); }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        if (text == nullptr) {
            return E_POINTER;
        }
        // Only a message the page posted as a string has a text. For other JSON the shell gets a
        // null pointer and E_INVALIDARG and has to use get_WebMessageAsJson.
        if (!m_text) {
            *text = nullptr;
            return E_INVALIDARG;
        }
        return out_string(text, *m_text);
    }

private:
    std::wstring m_source, m_json;
    // Empty for a JSON message, which is different from a string message whose text is empty.
    std::optional<std::wstring> m_text;
};

class ResourceArgs final : public WebResourceRequestedEventArgs {
public:
    COM_IDENTITY("resource-args", false, IID_WebResourceRequestedEventArgs)

    ResourceArgs(std::wstring uri, int context, std::shared_ptr<Completion> completion)
        : m_request(new RequestImpl(std::move(uri))), m_context(context),
          m_completion(std::move(completion)) {}
    ~ResourceArgs() {
        // Drops the reference that came with `new` in the constructor; the shell may hold the
        // request for longer through its own.
        m_request->Release();
        if (m_response != nullptr) {
            m_response->Release();
        }
    }
    HRESULT STDMETHODCALLTYPE get_Request(WebResourceRequest** request) override {
        if (request == nullptr) {
            return E_POINTER;
        }
        m_request->AddRef();
        *request = m_request;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(WebResourceResponse** response) override {
        if (response == nullptr) {
            return E_POINTER;
        }
        *response = m_response;
        if (m_response != nullptr) {
            m_response->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(WebResourceResponse* response) override {
        Record("resource-put-response").flag("null", response == nullptr);
        // As in the other setters that hold an object, the new reference comes first and the old
        // one goes second, so putting the same response again is harmless.
        if (response != nullptr) {
            response->AddRef();
        }
        if (m_response != nullptr) {
            m_response->Release();
        }
        m_response = response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(Deferral** deferral) override {
        if (deferral == nullptr) {
            return E_POINTER;
        }
        *deferral = new DeferralImpl(m_completion, "resource");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) override {
        if (context == nullptr) {
            return E_POINTER;
        }
        *context = m_context;
        return S_OK;
    }

    // Public because the completion in play_resource reads the response after the handlers and
    // deferrals are done.
    RequestImpl* m_request;
    int m_context;
    std::shared_ptr<Completion> m_completion;
    WebResourceResponse* m_response = nullptr;
};

class ProcessFailedArgs final : public ProcessFailedEventArgs {
public:
    COM_IDENTITY("process-failed-args", false, IID_ProcessFailedEventArgs)

    explicit ProcessFailedArgs(ProcessFailedKind kind) : m_kind(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) override {
        if (kind == nullptr) {
            return E_POINTER;
        }
        *kind = m_kind;
        return S_OK;
    }

private:
    ProcessFailedKind m_kind;
};

// ---- environment, controller, web view ----

struct Filter {
    std::wstring pattern;
    // The kind of resource the filter is for; play_resource lets 0 match every kind.
    int context;
};

// '*' matches any run of characters, as in the engine's resource filters.
bool wildcard(const wchar_t* p, const wchar_t* s) {
    // The pattern must cover the whole text: once it is used up, the text has to be used up too.
    if (*p == L'\0') {
        return *s == L'\0';
    }
    if (*p == L'*') {
        // Tries the star as an empty run first, then lets it swallow one character and tries
        // again. For "a*c" and "abc" the star first fails with "c" against "bc", then takes the b,
        // and "c" matches "c". At the end of the text only the empty run is left, which keeps the
        // recursion inside the string.
        return wildcard(p + 1, s) || (*s != L'\0' && wildcard(p, s + 1));
    }
    // Other characters stand for themselves and compare with case; a question mark has no special
    // meaning. When the text ends early the characters differ, so the step past its terminator is
    // not made.
    return *p == *s && wildcard(p + 1, s + 1);
}

class WebViewImpl final : public WebView_13 {
public:
    COM_IDENTITY("webview", true, IID_WebView, IID_WebView_2, IID_WebView_3, IID_WebView_4, IID_WebView_5,
                 IID_WebView_6, IID_WebView_7, IID_WebView_8, IID_WebView_9, IID_WebView_10, IID_WebView_11,
                 IID_WebView_12, IID_WebView_13)

    WebViewImpl(Environment* environment, std::wstring profile_path)
        : m_environment(environment), m_profile(new ProfileImpl(std::move(profile_path))) {}

    // Whether this web view went with a browser process that ended.
    [[nodiscard]] bool dead() const { return m_generation != g.generation; }

    HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) override {
        if (settings == nullptr) {
            return E_POINTER;
        }
        // The settings object belongs to the web view and is the same at each call; what the shell
        // puts there is what play_message and the final state read.
        m_settings->AddRef();
        *settings = m_settings;
        return S_OK;
    }
    // Reads the engine's global source, so it changes when play_navigation accepts a navigation
    // and not yet when Navigate is called.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return out_string(uri, g.source); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        Record("navigate-to-string").wstr("html", html);
        return S_OK;
    }
    EVENT_IMPL("webview", NavigationStarting)
    EVENT_IMPL("webview", ContentLoading)
    EVENT_IMPL("webview", SourceChanged)
    EVENT_IMPL("webview", HistoryChanged)
    EVENT_IMPL("webview", NavigationCompleted)
    EVENT_IMPL("webview", FrameNavigationStarting)
    EVENT_IMPL("webview", FrameNavigationCompleted)
    EVENT_IMPL("webview", ScriptDialogOpening)
    EVENT_IMPL("webview", PermissionRequested)
    EVENT_IMPL("webview", ProcessFailed)
    HRESULT STDMETHODCALLTYPE
    AddScriptToExecuteOnDocumentCreated(LPCWSTR script, AddScriptCompletedHandler* handler) override {
        // Ids count up from 1 as "script-1", "script-2" and so on, per web view. The scripts
        // themselves are recorded and not run, since there is no document to run them in.
        std::wstring id = L"script-" + std::to_wstring(++m_scripts);
        Record("add-script")
            .wstr("id", id.c_str())
            .wstr("script", script)
            .flag("handler", handler != nullptr);
        if (script == nullptr) {
            return E_POINTER;
        }
        if (handler != nullptr) {
            // The handler is called later from the queue, so it needs a reference until then; the
            // task drops it after the call. The id is captured by value because this method has
            // returned by that time.
            handler->AddRef();
            post([handler, id] {
                HRESULT hr = handler->Invoke(S_OK, id.c_str());
                Record("add-script-completed").wstr("id", id.c_str()).hr("handler_result", hr);
                handler->Release();
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        Record("remove-script").wstr("id", id);
        return S_OK;
    }
    // The completion handler's signature is not in our ABI table, so it is recorded and never called.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* handler) override {
        Record("execute-script").wstr("script", script).flag("handler", handler != nullptr);
        return S_OK;
    }
    UNUSED_IMPL("webview", CapturePreview)
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        // Recorded together with the address of the document shown at that moment, so a test can
        // tell which page a message was meant for.
        Record("post-web-message").str("as", "json").wstr("text", json).wstr("document", g.source.c_str());
        return json != nullptr ? S_OK : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
        Record("post-web-message").str("as", "string").wstr("text", text).wstr("document", g.source.c_str());
        return text != nullptr ? S_OK : E_POINTER;
    }
    EVENT_IMPL("webview", WebMessageReceived)
    UNUSED_IMPL("webview", CallDevToolsProtocolMethod)
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
        if (id == nullptr) {
            return E_POINTER;
        }
        *id = GetCurrentProcessId();
        return S_OK;
    }
    // The engine keeps no history, so both directions are always reported as unavailable, and
    // GoBack and GoForward are only recorded.
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return out_bool(value, false); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return out_bool(value, false); }
    HRESULT STDMETHODCALLTYPE GoBack() override {
        Record("go-back");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GoForward() override {
        Record("go-forward");
        return S_OK;
    }
    UNUSED_IMPL("webview", GetDevToolsProtocolEventReceiver)
    HRESULT STDMETHODCALLTYPE Stop() override {
        Record("stop");
        return S_OK;
    }
    EVENT_IMPL("webview", NewWindowRequested)
    EVENT_IMPL("webview", DocumentTitleChanged)
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return out_string(title, L""); }
    UNUSED_IMPL("webview", AddHostObjectToScript)
    UNUSED_IMPL("webview", RemoveHostObjectFromScript)
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
        Record("open-dev-tools-window");
        return S_OK;
    }
    EVENT_IMPL("webview", ContainsFullScreenElementChanged)
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        return out_bool(value, false);
    }
    EVENT_IMPL("webview", WebResourceRequested)
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            WebResourceContext context) override {
        Record("add-resource-filter").wstr("uri", uri).num("context", context);
        if (uri == nullptr) {
            return E_POINTER;
        }
        // Kinds run from 0 to 16. One outside that range is recorded above and refused, and no
        // filter is stored for it.
        if (context < 0 || context > 16) {
            return E_INVALIDARG;
        }
        // The pattern is copied into the filter, so the shell's string need not outlive the call.
        // play_resource raises its event only for requests that match one of these.
        m_filters.push_back({uri, context});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                               WebResourceContext context) override {
        Record("remove-resource-filter").wstr("uri", uri).num("context", context);
        return S_OK;
    }
    EVENT_IMPL("webview", WindowCloseRequested)
    // _2
    EVENT_IMPL("webview", WebResourceResponseReceived)
    UNUSED_IMPL("webview", NavigateWithWebResourceRequest)
    EVENT_IMPL("webview", DOMContentLoaded)
    UNUSED_IMPL("webview", get_CookieManager)
    HRESULT STDMETHODCALLTYPE get_Environment(Environment** environment) override {
        if (environment == nullptr) {
            return E_POINTER;
        }
        m_environment->AddRef();
        *environment = m_environment;
        return S_OK;
    }
    // _3
    UNUSED_IMPL("webview", TrySuspend)
    UNUSED_IMPL("webview", Resume)
    UNUSED_IMPL("webview", get_IsSuspended)
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder,
                                                                std::int32_t kind) override {
        Record("virtual-host-mapping").wstr("host", host).wstr("folder", folder).num("kind", kind);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) override {
        Record("virtual-host-mapping-cleared").wstr("host", host);
        return S_OK;
    }
    // _4 to _12
    EVENT_IMPL("webview", FrameCreated)
    EVENT_IMPL("webview", DownloadStarting)
    EVENT_IMPL("webview", ClientCertificateRequested)
    UNUSED_IMPL("webview", OpenTaskManagerWindow)
    UNUSED_IMPL("webview", PrintToPdf)
    EVENT_IMPL("webview", IsMutedChanged)
    UNUSED_IMPL("webview", get_IsMuted)
    UNUSED_IMPL("webview", put_IsMuted)
    EVENT_IMPL("webview", IsDocumentPlayingAudioChanged)
    UNUSED_IMPL("webview", get_IsDocumentPlayingAudio)
    EVENT_IMPL("webview", IsDefaultDownloadDialogOpenChanged)
    UNUSED_IMPL("webview", get_IsDefaultDownloadDialogOpen)
    UNUSED_IMPL("webview", OpenDefaultDownloadDialog)
    UNUSED_IMPL("webview", CloseDefaultDownloadDialog)
    UNUSED_IMPL("webview", get_DefaultDownloadDialogCornerAlignment)
    UNUSED_IMPL("webview", put_DefaultDownloadDialogCornerAlignment)
    UNUSED_IMPL("webview", get_DefaultDownloadDialogMargin)
    UNUSED_IMPL("webview", put_DefaultDownloadDialogMargin)
    EVENT_IMPL("webview", BasicAuthenticationRequested)
    UNUSED_IMPL("webview", CallDevToolsProtocolMethodForSession)
    EVENT_IMPL("webview", ContextMenuRequested)
    EVENT_IMPL("webview", StatusBarTextChanged)
    UNUSED_IMPL("webview", get_StatusBarText)
    // _13
    HRESULT STDMETHODCALLTYPE get_Profile(Profile** profile) override {
        if (profile == nullptr) {
            return E_POINTER;
        }
        m_profile->AddRef();
        *profile = m_profile;
        return S_OK;
    }

    // The player's own way to the filters, the settings and the profile, without the reference
    // counting of the COM getters.
    [[nodiscard]] const std::vector<Filter>& filters() const { return m_filters; }
    [[nodiscard]] SettingsImpl& settings() { return *m_settings; }
    [[nodiscard]] ProfileImpl& profile() { return *m_profile; }

private:
    Environment* m_environment;
    SettingsImpl* m_settings = new SettingsImpl;
    ProfileImpl* m_profile;
    std::vector<Filter> m_filters;
    // The number of scripts added so far, from which the next id is made.
    int m_scripts = 0;
    // Fixed when the object is created. browser_process_exited raises the global number, and from
    // then on dead() is true for this view and stays so.
    int m_generation = g.generation;
};

class ControllerImpl final : public Controller4 {
public:
    COM_IDENTITY("controller", true, IID_Controller, IID_Controller2, IID_Controller3, IID_Controller4)

    ControllerImpl(HWND parent, WebViewImpl* webview) : m_parent(parent), m_webview(webview) {}

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        return out_bool(visible, m_visible != FALSE);
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        // The setters of this class record each call and then store the value, so the matching
        // getter and the final state agree with what the shell last asked for.
        Record("controller-put").str("name", "IsVisible").num("value", visible);
        m_visible = visible;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        if (bounds == nullptr) {
            return E_POINTER;
        }
        *bounds = m_bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        Record("controller-put")
            .str("name", "Bounds")
            .num("left", bounds.left)
            .num("top", bounds.top)
            .num("right", bounds.right)
            .num("bottom", bounds.bottom);
        m_bounds = bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
        if (zoom == nullptr) {
            return E_POINTER;
        }
        *zoom = m_zoom;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
        // Scale factors are recorded as whole thousandths: 1.25 becomes 1250. Digits beyond the
        // third are cut off and not rounded.
        Record("controller-put").str("name", "ZoomFactor").num("value_permille", std::int64_t(zoom * 1000));
        m_zoom = zoom;
        return S_OK;
    }
    EVENT_IMPL("controller", ZoomFactorChanged)
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
        Record("controller-put")
            .str("name", "SetBoundsAndZoomFactor")
            .num("left", bounds.left)
            .num("top", bounds.top)
            .num("right", bounds.right)
            .num("bottom", bounds.bottom)
            .num("zoom_permille", std::int64_t(zoom * 1000));
        m_bounds = bounds;
        m_zoom = zoom;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
        Record("controller-move-focus").num("reason", reason);
        return S_OK;
    }
    EVENT_IMPL("controller", MoveFocusRequested)
    EVENT_IMPL("controller", GotFocus)
    EVENT_IMPL("controller", LostFocus)
    EVENT_IMPL("controller", AcceleratorKeyPressed)
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        if (parent == nullptr) {
            return E_POINTER;
        }
        *parent = m_parent;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        Record("controller-put").str("name", "ParentWindow").flag("is_window", IsWindow(parent) != FALSE);
        m_parent = parent;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        Record("controller-notify-parent-position");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // The generation tells a test whether the shell closed the current controller or one left
        // over from a browser process that ended.
        Record("controller-close").num("controller_generation", m_generation);
        // Only the flag changes. The object and its web view live on, because the engine holds its
        // own references to them.
        m_closed = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** webview) override {
        if (webview == nullptr) {
            return E_POINTER;
        }
        // The same web view at each call, with a new reference for the caller.
        m_webview->AddRef();
        *webview = m_webview;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) override {
        if (color == nullptr) {
            return E_POINTER;
        }
        *color = m_background;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) override {
        Record("controller-put")
            .str("name", "DefaultBackgroundColor")
            .num("a", color.a)
            .num("r", color.r)
            .num("g", color.g)
            .num("b", color.b);
        m_background = color;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override {
        if (scale == nullptr) {
            return E_POINTER;
        }
        *scale = m_scale;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override {
        Record("controller-put")
            .str("name", "RasterizationScale")
            .num("value_permille", std::int64_t(scale * 1000));
        m_scale = scale;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* v) override {
        return out_bool(v, m_detect_scale != FALSE);
    }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL v) override {
        Record("controller-put").str("name", "ShouldDetectMonitorScaleChanges").num("value", v);
        m_detect_scale = v;
        return S_OK;
    }
    EVENT_IMPL("controller", RasterizationScaleChanged)
    HRESULT STDMETHODCALLTYPE get_BoundsMode(BoundsMode* mode) override {
        if (mode == nullptr) {
            return E_POINTER;
        }
        *mode = m_bounds_mode;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_BoundsMode(BoundsMode mode) override {
        Record("controller-put").str("name", "BoundsMode").num("value", mode);
        m_bounds_mode = mode;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
        return out_bool(value, m_external_drop != FALSE);
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
        Record("controller-put").str("name", "AllowExternalDrop").num("value", value);
        m_external_drop = value;
        return S_OK;
    }

    // Adds the controller's part to the final record: the visibility, the bounds as [left, top,
    // right, bottom], the drop setting and whether Close was called.
    void record_state(Record& r) const {
        r.num("visible", m_visible)
            .raw("bounds", "[" + std::to_string(m_bounds.left) + "," + std::to_string(m_bounds.top) + "," +
                               std::to_string(m_bounds.right) + "," + std::to_string(m_bounds.bottom) + "]")
            .num("allow_external_drop", m_external_drop)
            .flag("closed", m_closed);
    }

private:
    HWND m_parent;
    WebViewImpl* m_webview;
    BOOL m_visible = TRUE;
    RECT m_bounds{};
    double m_zoom = 1.0;
    Color m_background{255, 255, 255, 255};
    double m_scale = 1.0;
    BOOL m_detect_scale = TRUE;
    BoundsMode m_bounds_mode = 0;
    BOOL m_external_drop = TRUE;
    bool m_closed = false;
    int m_generation = g.generation;
};

std::wstring window_text(HWND hwnd) {
    wchar_t text[512];
    int n = GetWindowTextW(hwnd, text, 512);
    // A failed call returns 0 and gives an empty string. The length comes from the call, so the
    // buffer is not scanned for a terminator.
    return std::wstring(text, size_t(n > 0 ? n : 0));
}

std::wstring class_name(HWND hwnd) {
    wchar_t text[256];
    int n = GetClassNameW(hwnd, text, 256);
    return std::wstring(text, size_t(n > 0 ? n : 0));
}

class EnvironmentImpl final : public Environment {
public:
    COM_IDENTITY("environment", true, IID_Environment)

    explicit EnvironmentImpl(std::wstring user_data) : m_user_data(std::move(user_data)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                           ControllerCompletedHandler* handler) override {
        // Goes up from the parent to its top-level window. A handle that is not a window gives
        // null here, and the record then shows no title and no class for the root.
        HWND root = IsWindow(parent) ? GetAncestor(parent, GA_ROOT) : nullptr;
        Record("create-controller")
            .flag("parent_is_window", IsWindow(parent) != FALSE)
            .flag("parent_is_child", (GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD) != 0)
            .wstr("parent_class", class_name(parent).c_str())
            .wstr("root_title", root != nullptr ? window_text(root).c_str() : nullptr)
            .wstr("root_class", root != nullptr ? class_name(root).c_str() : nullptr)
            .flag("handler", handler != nullptr);
        if (handler == nullptr) {
            return E_POINTER;
        }
        auto& failure = g.script.controller_failure;
        // Each call with a handler raises the counter, whether it succeeds or not, so the script's
        // number refers to attempts and not to controllers created.
        const bool failing = fails(failure, ++g.controller_calls);
        // A scripted failure comes in two forms. "Returned" gives the error from this call, and
        // the handler is not called; the other form returns S_OK here and passes the error to the
        // handler later.
        if (failing && failure->returned) {
            Record("controller-result").str("how", "returned").hr("code", failure->code);
            return failure->code;
        }
        // Remembered before the completion runs, and left alone by a failure that is returned
        // directly.
        g.root = root;
        // Keeps the handler alive until the queued task has called it; the task releases it as its
        // last act.
        handler->AddRef();
        post([this, parent, handler, failing] {
            auto& failure = g.script.controller_failure;
            HRESULT hr = S_OK;
            if (failing) {
                Record("controller-result").str("how", "completed").hr("code", failure->code);
                hr = handler->Invoke(failure->code, nullptr);
            } else {
                // Within one generation there is one controller and one web view. A second
                // successful call gets the same pair, with the window of the first call. After the
                // browser process has ended the pointers are null and a new pair is made.
                if (g.controller == nullptr) {
                    g.webview = new WebViewImpl(this, m_user_data + L"\\EBWebView\\Default");
                    g.controller = new ControllerImpl(parent, g.webview);
                    // Comes before the handler is invoked, so the shell already finds the engine's
                    // child window and its drop target when it takes over the controller.
                    create_content_window(parent);
                }
                Record("controller-result").str("how", "completed").hr("code", S_OK);
                // The handler gets the pointer on the engine's reference, so it has to add its own
                // if it wants to keep the controller.
                hr = handler->Invoke(S_OK, g.controller);
            }
            Record("controller-handler-returned").hr("handler_result", hr);
            handler->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        WebResourceResponse** response) override {
        Record("create-response")
            .flag("content", content != nullptr)
            .num("status", status)
            .wstr("reason", reason)
            .wstr("headers", headers);
        if (response == nullptr) {
            return E_POINTER;
        }
        *response = new ResponseImpl(content, status, reason, headers);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        return out_string(version, k_version);
    }
    EVENT_IMPL("environment", NewBrowserVersionAvailable)

private:
    // The folder given at creation. The web view's profile path is built from it by adding
    // "\EBWebView\Default".
    std::wstring m_user_data;
};

// ---- the engine's content window and its drop target ----

// The real engine draws into child windows of the host window and registers drop targets on them; the
// shell is to replace those with its own. Ours counts its references, so its revocation shows.
class EngineDropTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, "engine-drop-target", riid, out, {IID_IDropTarget});
    }
    // A plain count without interlocked operations, as OLE calls a drop target on the thread that
    // registered it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The engine keeps its own reference, so a count of 1 means that everyone else has let go,
        // which is what happens when the registration is revoked. The object is not deleted, so
        // record_drop_targets can still ask it and register it again.
        if (--m_refs == 1) {
            Record("engine-drop-target-released");
            m_released = true;
        }
        return ULONG(m_refs);
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        Record("engine-drop-target-used").str("call", "DragEnter");
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        Record("engine-drop-target-used").str("call", "Drop");
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

    long m_refs = 1; // the engine's own
    bool m_released = false;
};

// The content window and drop target of the current generation. browser_process_exited clears the
// window, and create_content_window sets both again.
HWND g_content = nullptr;
EngineDropTarget* g_drop_target = nullptr;

void create_content_window(HWND parent) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvidTestEngineContent";
    // After a restart of the browser process the class is already registered and this call fails,
    // which does not matter: the window is created from the class that exists.
    RegisterClassW(&wc);
    RECT area{};
    GetClientRect(parent, &area);
    g_content = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                                area.bottom, parent, nullptr, wc.hInstance, nullptr);
    // OLE has to be initialised on this thread before RegisterDragDrop can work. If the shell has
    // done so already, the call only raises OLE's count, and the record shows that result.
    HRESULT ole = OleInitialize(nullptr);
    g_drop_target = new EngineDropTarget;
    HRESULT hr = RegisterDragDrop(g_content, g_drop_target);
    Record("engine-drop-target-registered")
        .flag("window", g_content != nullptr)
        .hr("ole_initialize", ole)
        .hr("result", hr);
}

// Whether the engine's drop target was revoked and another one now sits on the content window.
void record_drop_targets(Record& r) {
    if (g_content == nullptr || g_drop_target == nullptr) {
        return;
    }
    // Read before the trial registration below. If that succeeds, its own revocation drops OLE's
    // reference and sets the flag, so reading it afterwards would report a revocation the shell
    // did not make.
    bool released = g_drop_target->m_released;
    // OLE has no call that asks whether a window has a drop target, so this tries to register one.
    // Success means there was none, and the trial is undone at once; "already registered" means
    // there is one.
    HRESULT again = RegisterDragDrop(g_content, g_drop_target);
    if (SUCCEEDED(again)) {
        RevokeDragDrop(g_content);
    }
    // The two flags belong together. Both true means the shell replaced the engine's target with
    // its own; false and true means the engine's own target is still in place; true and false
    // means it was revoked and nothing took its place.
    r.flag("engine_drop_target_revoked", released)
        .flag("other_drop_target_registered", again == DRAGDROP_E_ALREADYREGISTERED);
}

// ---- the script player ----

void finish() {
    if (g.finished) {
        return;
    }
    g.finished = true;
    Record r("final-state");
    r.wstr("source", g.source.c_str());
    // Both pointers are null if the browser process ended and no new controller was created, and
    // the record then goes without their parts.
    if (g.webview != nullptr) {
        g.webview->settings().record_state(r);
        r.num("preferred_color_scheme", g.webview->profile().scheme());
    }
    if (g.controller != nullptr) {
        g.controller->record_state(r);
    }
    record_drop_targets(r);
    r.flag("keep_open", g.script.keep_open);
    if (!g.script.keep_open && g.root != nullptr) {
        Record("closing-window").wstr("title", window_text(g.root).c_str());
        // Posted and not sent, so this function and the queue task it runs in are finished before
        // the shell starts to tear its window down.
        PostMessageW(g.root, WM_CLOSE, 0, 0);
    }
}

const char* address_name(Step::Address address) {
    switch (address) {
    case Step::Address::long_:
        return "long";
    case Step::Address::out_of_memory:
        return "out-of-memory";
    case Step::Address::plain:
        break;
    }
    // The plain case leaves the switch and returns here, so the function gives a name for a value
    // outside the list as well.
    return "plain";
}

template <class Handler, class Args>
void invoke_all(const char* event, Args* args) {
    // Calls the handlers in the order in which they were attached, on a snapshot that holds a
    // reference to each. The arguments must stay alive for the whole loop; the caller holds that
    // reference.
    for (IUnknown* h : g.events.handlers(event)) {
        // The handler was stored as IUnknown, and the cast back is unchecked: Handler must be the
        // type that belongs to the event's name. A failure code is recorded and the remaining
        // handlers are still called.
        HRESULT hr = static_cast<Handler*>(h)->Invoke(g.webview, args);
        if (FAILED(hr)) {
            Record("handler-failed").str("name", event).hr("result", hr);
        }
        h->Release();
    }
}

void play_navigation(const Step& step, const char* origin) {
    // Numbers the navigations from 1 over the whole run, reloads and later generations included,
    // so an id is not used twice.
    static UINT64 next_id = 1;
    auto* args = new NavigationArgs(step.text, step.user, step.redirect, next_id++, step.address);
    Record("navigation-starting")
        .str("origin", origin)
        .wstr("uri", step.text.c_str())
        .flag("user", step.user)
        .flag("redirect", step.redirect)
        .str("address", address_name(step.address));
    invoke_all<NavigationStartingEventHandler>("NavigationStarting", args);
    // Comes directly after the handlers and before anything else is recorded, since an
    // "out-of-memory" address leaves the process very little room until then.
    give_back_address_space();
    Record("navigation-answer").wstr("uri", step.text.c_str()).flag("cancel", args->m_cancel != FALSE);
    // A cancelled navigation leaves the source as it was, so later messages without a source of
    // their own still count as coming from the previous page.
    if (args->m_cancel == FALSE) {
        g.source = step.text;
    }
    args->Release();
    // Each step ends by posting run_next once. Going through the queue lets the shell handle its
    // own messages and completions between two steps.
    post(run_next);
}

void play_new_window(const Step& step) {
    // The answer is read once the handlers and any deferral are done, so the args live until then.
    auto holder = std::make_shared<NewWindowArgs*>(nullptr);
    auto completion = std::make_shared<Completion>([holder] {
        NewWindowArgs* a = *holder;
        // A supplied view comes first, whatever the handled flag says. Without one, handled = TRUE
        // means the popup is refused, and neither of the two means the engine would open a window
        // of its own.
        const char* outcome = a->m_new_window != nullptr ? "opened-in-supplied-view"
                              : a->m_handled != FALSE    ? "denied"
                                                         : "engine-opens-window";
        Record("new-window-answer")
            .wstr("uri", a->m_uri.c_str())
            .flag("handled", a->m_handled != FALSE)
            .flag("new_window", a->m_new_window != nullptr)
            .str("outcome", outcome);
        // Drops the reference that came with `new`. It has to follow the record above, which still
        // reads from the arguments.
        a->Release();
        post(run_next);
    });
    auto* args = new NewWindowArgs(step.text, step.user, step.address, completion);
    *holder = args;
    Record("new-window-requested")
        .wstr("uri", step.text.c_str())
        .flag("user", step.user)
        .str("address", address_name(step.address));
    invoke_all<NewWindowRequestedEventHandler>("NewWindowRequested", args);
    give_back_address_space();
    // Ends the handlers' own hold. Without a deferral the answer is recorded inside this call;
    // otherwise it waits for the last deferral's Complete.
    completion->release_hold();
}

// A JSON string literal for a text, as the page's postMessage of a string would arrive.
std::wstring json_string(const std::wstring& text) {
    // Goes through UTF-8 because json_quote works on narrow strings. The text hi becomes "hi" with
    // its quotation marks.
    return to_wide(json_quote(to_utf8(text)));
}

void play_message(const Step& step) {
    // A string message reaches the shell in two forms, as a quoted JSON literal and as the bare
    // text. A JSON message is passed on as written in the script and has no text form.
    bool as_string = step.kind == Step::Kind::message_string;
    std::wstring json = as_string ? json_string(step.text) : step.text;
    // A step may name its sender to play a message from another page; without one the message
    // comes from the document shown now.
    std::wstring source = step.source.empty() ? g.source : step.source;
    Record("web-message")
        .wstr("json", json.c_str())
        .flag("as_string", as_string)
        .wstr("source", source.c_str());
    // Follows the shell's own setting: when it has switched messages off, the handlers are not
    // called, and the record gives the reason.
    if (g.webview != nullptr && !g.webview->settings().web_messages_enabled()) {
        Record("web-message-dropped").str("why", "IsWebMessageEnabled is off");
    } else {
        auto* args =
            new MessageArgs(source, json, as_string ? std::optional<std::wstring>(step.text) : std::nullopt);
        invoke_all<WebMessageReceivedEventHandler>("WebMessageReceived", args);
        args->Release();
    }
    // Written in both cases, so whatever the shell recorded between the two message lines belongs
    // to this message.
    Record("web-message-done");
    post(run_next);
}

void play_resource(const Step& step) {
    bool filtered = false;
    for (auto& f : g.webview->filters()) {
        filtered = filtered || ((f.context == 0 || f.context == step.context) &&
                                wildcard(f.pattern.c_str(), step.text.c_str()));
    }
    Record("resource-request")
        .wstr("uri", step.text.c_str())
        .num("context", step.context)
        .flag("filtered", filtered);
    // The shell is not asked about a request outside its filters, so no answer is recorded and the
    // next step follows.
    if (!filtered) {
        post(run_next);
        return;
    }
    auto holder = std::make_shared<ResourceArgs*>(nullptr);
    // Copied for the completion, which may run long after this function and its step are gone when
    // the shell takes a deferral.
    std::wstring uri = step.text;
    auto completion = std::make_shared<Completion>([holder, uri] {
        ResourceArgs* a = *holder;
        Record r("resource-answer");
        r.wstr("uri", uri.c_str());
        if (a->m_response == nullptr) {
            r.flag("response", false);
        } else {
            r.flag("response", true);
            // The cast is unchecked and relies on the response having been made by this engine's
            // CreateWebResourceResponse. A response object implemented by the shell itself could
            // not be recorded this way.
            static_cast<ResponseImpl*>(a->m_response)->record(r);
        }
        a->Release();
        post(run_next);
    });
    auto* args = new ResourceArgs(step.text, step.context, completion);
    *holder = args;
    invoke_all<WebResourceRequestedEventHandler>("WebResourceRequested", args);
    completion->release_hold();
}

// The user switches Windows between light and dark: the setting changes, then top-level windows hear
// of it through WM_SETTINGCHANGE "ImmersiveColorSet".
void play_theme(const Step& step) {
    // Every text other than "light" counts as dark and writes 0.
    DWORD light = step.text == L"light" ? 1 : 0;
    // Written before the announcement, because a window that reacts to the message reads this
    // value again and would otherwise find the old one.
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER,
                                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                     L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
    Record("theme").wstr("to", step.text.c_str()).num("registry_status", status);
    if (g.root != nullptr) {
        // Sent and not posted, so the window procedure has finished with the change when
        // "theme-announced" is recorded.
        SendMessageW(g.root, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    }
    Record("theme-announced").wstr("to", step.text.c_str());
    post(run_next);
}

// The browser process ended: every object of this generation is gone with it. The engine keeps its
// own references to them (a shell may still release what it holds), drops every handler, takes its
// content window away, and waits for the shell's next Navigate before playing on.
void browser_process_exited() {
    // Releases the handlers first, so none of them is called by what follows, and the shell has to
    // attach new ones to its new web view.
    g.events.clear();
    if (g_content != nullptr) {
        // DestroyWindow works only on the thread that created the window; both happen on the
        // engine's thread.
        DestroyWindow(g_content);
        g_content = nullptr;
    }
    // The pointers are forgotten without a Release. That keeps the engine's references in place,
    // so calls on the old objects still reach live memory, and the next creation finds null and
    // makes new ones.
    g.environment = nullptr;
    g.controller = nullptr;
    g.webview = nullptr;
    g.source.clear();
    // This step posts no run_next. With the flag off, the Navigate on the new web view starts the
    // player again, and the script's remaining steps follow it.
    g.playing = false;
    // Raising the number is what makes the old web view dead: its Navigate and Reload return an
    // error from here on.
    set_generation(++g.generation);
    Record("browser-process-gone");
}

void play_process_failed(const Step& step) {
    auto* args = new ProcessFailedArgs(step.process_kind);
    Record("process-failed").wstr("kind", step.text.c_str()).num("kind_value", step.process_kind);
    // The handlers hear of the failure while the objects are still the current ones; the
    // generation ends only after they have returned.
    invoke_all<ProcessFailedEventHandler>("ProcessFailed", args);
    args->Release();
    Record("process-failed-handled").wstr("kind", step.text.c_str());
    // Kind 0 is the end of the browser process itself. With the other kinds the engine lives on
    // and the script continues.
    if (step.process_kind == 0) {
        browser_process_exited();
        return;
    }
    post(run_next);
}

// Takes one step and plays it. Each play function must see to it that run_next is posted exactly
// once when its step is over, at once or from a completion; the one exception is the end of the
// browser process, which stops the player. A missing post would leave the script hanging.
void run_next() {
    if (g.pending.empty()) {
        g.playing = false;
        finish();
        return;
    }
    // Copied and removed before it is played, because handlers may call Navigate or Reload, which
    // push new steps to the front of the same deque.
    Step step = g.pending.front();
    g.pending.pop_front();
    switch (step.kind) {
    case Step::Kind::navigate:
        // The origin names who asked for the navigation: the shell's Reload, the shell's Navigate,
        // or, with neither flag set, the page in the script.
        play_navigation(step, step.reload ? "reload" : step.from_shell ? "shell" : "page");
        break;
    case Step::Kind::new_window:
        play_new_window(step);
        break;
    case Step::Kind::message_json:
    case Step::Kind::message_string:
        play_message(step);
        break;
    case Step::Kind::resource:
        play_resource(step);
        break;
    case Step::Kind::theme:
        play_theme(step);
        break;
    case Step::Kind::process_failed:
        play_process_failed(step);
        break;
    }
}

HRESULT STDMETHODCALLTYPE WebViewImpl::Navigate(LPCWSTR uri) {
    Record("navigate").wstr("uri", uri).flag("dead", dead());
    if (uri == nullptr) {
        return E_POINTER;
    }
    // A view of an ended generation refuses to navigate. The call is recorded above with its dead
    // flag, so a shell that goes on using its old view is found out.
    if (dead()) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    // The shell's own navigation (the start URL) comes before the page's scripted steps; the script
    // starts playing only once the shell has set the web view up and asked for its first page.
    Step step{Step::Kind::navigate, uri};
    step.from_shell = true;
    g.pending.push_front(step);
    // While a step is playing, the new one simply waits at the front: the current step will post
    // run_next when it is done. Only an idle player has to be started here.
    if (!g.playing) {
        g.playing = true;
        post(run_next);
    }
    return S_OK;
}

// A reload navigates to the document the window shows, as any navigation, before the page's next step.
HRESULT STDMETHODCALLTYPE WebViewImpl::Reload() {
    Record("reload").flag("dead", dead()).wstr("source", g.source.c_str());
    if (dead()) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    // The address is copied when Reload is called, so the step goes to the document shown at that
    // moment.
    Step step{Step::Kind::navigate, g.source};
    step.reload = true;
    g.pending.push_front(step);
    if (!g.playing) {
        g.playing = true;
        post(run_next);
    }
    return S_OK;
}

// ---- reading the shell's environment options ----

template <class I>
void record_string_option(I* options, const char* name, HRESULT (STDMETHODCALLTYPE I::*getter)(LPWSTR*)) {
    // Calls a getter of the shell's options object and records its result and string. It starts
    // from null, so a getter that fails without writing leaves nothing to free.
    LPWSTR value = nullptr;
    HRESULT hr = (options->*getter)(&value);
    Record r("option");
    r.str("name", name).hr("result", hr).wstr("value", value);
    if (value != nullptr) {
        IMalloc* malloc = nullptr;
        if (SUCCEEDED(CoGetMalloc(1, &malloc))) {
            // Asks the COM allocator whether the string is its own: 1 for yes, 0 for no and -1 if
            // it cannot tell. The question has to come before the string is freed.
            r.num("co_task_mem", malloc->DidAlloc(value));
            malloc->Release();
        }
        // The engine owns what the getter returned and frees it as the real caller would.
        CoTaskMemFree(value);
    }
}

template <class I, class T>
void record_number_option(I* options, const char* name, HRESULT (STDMETHODCALLTYPE I::*getter)(T*)) {
    // A sentinel shows a getter that succeeds without writing its value.
    T value = T(0x5A5A5A5A);
    // A getter that succeeds without writing leaves the sentinel, which shows up in the record as
    // 1515870810 for a 32-bit value.
    HRESULT hr = (options->*getter)(&value);
    Record("option").str("name", name).hr("result", hr).num("value", std::int64_t(value));
}

template <class I>
I* options_version(EnvironmentOptions* options, const GUID& iid, int version) {
    void* out = nullptr;
    // Records the outcome for each version, also when the shell's object does not offer it. A
    // pointer that is returned carries a reference, and the caller has to release it.
    HRESULT hr = options->QueryInterface(iid, &out);
    Record("options-interface").num("version", version).hr("result", hr).flag("pointer", out != nullptr);
    return SUCCEEDED(hr) ? static_cast<I*>(out) : nullptr;
}

void record_options(EnvironmentOptions* options) {
    if (options == nullptr) {
        Record("options-missing");
        return;
    }
    // Version 1 is read through the pointer the loader was given, as the engine does.
    record_string_option(options, "AdditionalBrowserArguments",
                         &EnvironmentOptions::get_AdditionalBrowserArguments);
    record_string_option(options, "Language", &EnvironmentOptions::get_Language);
    record_string_option(options, "TargetCompatibleBrowserVersion",
                         &EnvironmentOptions::get_TargetCompatibleBrowserVersion);
    record_number_option(options, "AllowSingleSignOnUsingOSPrimaryAccount",
                         &EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount);
    // The later versions are asked for one by one. A version that is not offered is skipped with
    // only its "options-interface" line, and the ones after it are still tried.
    if (auto* o = options_version<EnvironmentOptions2>(options, IID_EnvironmentOptions2, 2)) {
        record_number_option(o, "ExclusiveUserDataFolderAccess",
                             &EnvironmentOptions2::get_ExclusiveUserDataFolderAccess);
        o->Release();
    }
    if (auto* o = options_version<EnvironmentOptions3>(options, IID_EnvironmentOptions3, 3)) {
        record_number_option(o, "IsCustomCrashReportingEnabled",
                             &EnvironmentOptions3::get_IsCustomCrashReportingEnabled);
        o->Release();
    }
    if (auto* o = options_version<EnvironmentOptions4>(options, IID_EnvironmentOptions4, 4)) {
        // Starts at the largest value, so a count the getter left unwritten stands out in the
        // record.
        UINT32 count = 0xFFFFFFFF;
        IUnknown** list = nullptr;
        HRESULT hr = o->GetCustomSchemeRegistrations(&count, &list);
        Record("option").str("name", "CustomSchemeRegistrations").hr("result", hr).num("value", count);
        if (SUCCEEDED(hr) && list != nullptr) {
            // The caller owns the list and a reference to each entry. The entries are released
            // first and the array is freed after them.
            for (UINT32 i = 0; i < count; ++i) {
                if (list[i] != nullptr) {
                    list[i]->Release();
                }
            }
            CoTaskMemFree(list);
        }
        o->Release();
    }
    if (auto* o = options_version<EnvironmentOptions5>(options, IID_EnvironmentOptions5, 5)) {
        record_number_option(o, "EnableTrackingPrevention",
                             &EnvironmentOptions5::get_EnableTrackingPrevention);
        o->Release();
    }
    if (auto* o = options_version<EnvironmentOptions6>(options, IID_EnvironmentOptions6, 6)) {
        record_number_option(o, "AreBrowserExtensionsEnabled",
                             &EnvironmentOptions6::get_AreBrowserExtensionsEnabled);
        o->Release();
    }
    if (auto* o = options_version<EnvironmentOptions7>(options, IID_EnvironmentOptions7, 7)) {
        record_number_option(o, "ChannelSearchKind", &EnvironmentOptions7::get_ChannelSearchKind);
        record_number_option(o, "ReleaseChannels", &EnvironmentOptions7::get_ReleaseChannels);
        o->Release();
    }
    if (auto* o = options_version<EnvironmentOptions8>(options, IID_EnvironmentOptions8, 8)) {
        record_number_option(o, "ScrollBarStyle", &EnvironmentOptions8::get_ScrollBarStyle);
        o->Release();
    }
}

std::wstring local_app_data() {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) {
        out = path;
    }
    // Runs on failure as well: the documentation of SHGetKnownFolderPath leaves the freeing to the
    // caller in both cases, and CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return out;
}

// The loader's documented overrides, recorded so a test can see the program sets none of them.
void record_loader_overrides() {
    Record r("loader-overrides");
    for (const wchar_t* name :
         {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER", L"WEBVIEW2_RELEASE_CHANNELS",
          L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
          L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"}) {
        wchar_t value[1024];
        DWORD n = GetEnvironmentVariableW(name, value, 1024);
        // The call returns 0 for a variable that is unset or empty, and the needed size when the
        // value does not fit; both are recorded as null.
        if (n > 0 && n < 1024) {
            r.wstr(to_utf8(name), value);
        } else {
            r.null(to_utf8(name));
        }
    }
}

} // namespace

} // namespace engine

using namespace engine;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    // Comes before everything else, because it loads the script that decides how the probe is
    // answered. The shell may call this function or the creation first; either one starts the
    // engine.
    start_engine_thread_once();
    Record r("probe");
    r.wstr("browser_folder", browser_folder).num("thread", GetCurrentThreadId());
    if (version == nullptr) {
        r.hr("result", E_POINTER);
        return E_POINTER;
    }
    // A scripted failure gives a null version and the scripted code, the way a machine without an
    // engine answers the probe.
    if (g.script.probe_failure) {
        *version = nullptr;
        r.hr("result", *g.script.probe_failure);
        return *g.script.probe_failure;
    }
    *version = co_string(k_version);
    r.hr("result", S_OK);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             EnvironmentOptions* options,
                                             EnvironmentCompletedHandler* handler) {
    // Does nothing if the probe has started the engine already.
    start_engine_thread_once();
    std::wstring app_data = local_app_data();
    // The attribute test masks the directory bit and the top bit. A folder gives 0x10, which is
    // equal to the directory flag; a file gives 0; a path that does not exist gives 0xFFFFFFFF,
    // masked to 0x80000010, which is not equal. The top bit keeps the error value from passing as
    // a folder.
    Record("create-environment")
        .wstr("browser_folder", browser_folder)
        .wstr("user_data_folder", user_data_folder)
        .flag("user_data_folder_is_directory",
              user_data_folder != nullptr &&
                  (GetFileAttributesW(user_data_folder) & (FILE_ATTRIBUTE_DIRECTORY | 0x80000000u)) ==
                      FILE_ATTRIBUTE_DIRECTORY)
        .wstr("local_app_data", app_data.c_str())
        .flag("options", options != nullptr)
        .flag("handler", handler != nullptr)
        .num("thread", GetCurrentThreadId());
    record_loader_overrides();
    // The options are read during the call and not in the queued task, since the shell may release
    // them as soon as this function returns.
    record_options(options);
    if (handler == nullptr) {
        return E_POINTER;
    }
    auto& failure = g.script.environment_failure;
    // Counts each call that has a handler. With a failure from the second attempt on, the first
    // environment is created, and the one the shell asks for after a browser exit fails.
    const bool failing = fails(failure, ++g.environment_calls);
    // As for the controller, a "returned" failure comes straight from this call without the
    // handler, and the other form reaches the handler through the queue.
    if (failing && failure->returned) {
        Record("environment-result").str("how", "returned").hr("code", failure->code);
        return failure->code;
    }
    // Copied for the queued task, because the caller's string need not outlive this call.
    std::wstring user_data = user_data_folder != nullptr ? user_data_folder : L"";
    handler->AddRef();
    post([handler, user_data, failing] {
        auto& failure = g.script.environment_failure;
        HRESULT hr = S_OK;
        if (failing) {
            Record("environment-result").str("how", "completed").hr("code", failure->code);
            hr = handler->Invoke(failure->code, nullptr);
        } else {
            // One environment serves a whole generation: a second call gets the first one's object
            // and keeps its user data folder. After a browser exit the pointer is null and a new
            // environment is made.
            if (g.environment == nullptr) {
                g.environment = new EnvironmentImpl(user_data);
            }
            Record("environment-result").str("how", "completed").hr("code", S_OK);
            hr = handler->Invoke(S_OK, g.environment);
        }
        Record("environment-handler-returned").hr("handler_result", hr);
        // Drops the reference taken before posting, once the handler has returned and its result
        // is recorded.
        handler->Release();
    });
    return S_OK;
}
