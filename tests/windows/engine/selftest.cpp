// Checks the test engine on its own, before any shell meets it: a small host that loads
// WebView2Loader.dll from its own folder, plays the part of a shell (options object, completion
// handlers, event handlers) and then reads the engine's log. One scenario per run, named on the
// command line, since the engine keeps one environment per process.
#include "abi.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Raised only by check; wmain turns it into the exit code. The slots scenario returns slot_checks'
// own result instead.
int g_failures = 0;

// Records the outcome and carries on, so one run reports more than the first failure. A caller
// that can't continue after a failed check has to test the condition itself, as wmain does when
// the DLL does not load.
void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) {
        ++g_failures;
    }
}

// GetTempPathW's result ends in a backslash, so the name follows directly. The process id at the
// end keeps scenarios running at the same time from sharing files.
std::wstring temp_file(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name + std::to_wstring(GetCurrentProcessId());
}

// COM strings handed out through an out parameter are freed by the receiver with CoTaskMemFree, so
// the copy has to come from CoTaskMemAlloc. The count n includes the terminating null.
LPWSTR co_copy(const wchar_t* text) {
    size_t n = wcslen(text) + 1;
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
    std::memcpy(out, text, n * sizeof(wchar_t));
    return out;
}

// Release only counts down and never deletes, because the handlers are globals or a local of
// wmain. The count starts at 1 for that owner.
#define HOST_IUNKNOWN                                                                                        \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                              \
        return ++m_refs;                                                                                     \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE Release() override {                                                             \
        return --m_refs;                                                                                     \
    }                                                                                                        \
    ULONG m_refs = 1;

// Each options version is its own IUnknown-derived interface, so each gets its own base here.
class Options final : public EnvironmentOptions,
                      public EnvironmentOptions2,
                      public EnvironmentOptions3,
                      public EnvironmentOptions4,
                      public EnvironmentOptions5,
                      public EnvironmentOptions6,
                      public EnvironmentOptions7,
                      public EnvironmentOptions8 {
public:
    // Each cast selects a different base subobject with its own vtable, so handing out a plain
    // `this` would give the wrong method table for most of the interfaces. IUnknown is answered
    // from the EnvironmentOptions base: a direct cast would be ambiguous, and COM requires the
    // same IUnknown pointer on every query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_EnvironmentOptions)) {
            *out = static_cast<EnvironmentOptions*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions2)) {
            *out = static_cast<EnvironmentOptions2*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions3)) {
            *out = static_cast<EnvironmentOptions3*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions4)) {
            *out = static_cast<EnvironmentOptions4*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions5)) {
            *out = static_cast<EnvironmentOptions5*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions6)) {
            *out = static_cast<EnvironmentOptions6*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions7)) {
            *out = static_cast<EnvironmentOptions7*>(this);
        } else if (IsEqualGUID(riid, IID_EnvironmentOptions8)) {
            *out = static_cast<EnvironmentOptions8*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // One counter serves all eight bases, so a reference leaked through any of them shows in
        // wmain's check that m_refs is back at 1.
        ++m_refs;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    // The initial 1 stands for wmain, which keeps the object on its stack; Release must therefore
    // not delete it.
    ULONG m_refs = 1;

    // The getters return fixed values that wmain looks up in the engine's log, so a value changed
    // here has to be changed in the option list there too. Strings pass to the caller, which frees
    // them.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* v) override {
        *v = co_copy(L"--a --b");
        return S_OK;
    }
    // This and the other setters accept a value and drop it; what the getters answer never
    // changes.
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* v) override {
        *v = co_copy(L"de-DE");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* v) override {
        *v = co_copy(L"1.2.3.4");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* v) override {
        *v = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* v) override {
        *v = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* v) override {
        *v = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL) override { return S_OK; }
    // A count of zero goes with a null list, so the caller has no array or elements to release.
    // The log shows this option as the value 0.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count, IUnknown*** list) override {
        *count = 0;
        *list = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, IUnknown**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* v) override {
        *v = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* v) override {
        *v = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(ChannelSearchKind* v) override {
        *v = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(ChannelSearchKind) override { return S_OK; }
    // The log prints numbers in decimal, so 0xA is expected there as 10.
    HRESULT STDMETHODCALLTYPE get_ReleaseChannels(ReleaseChannels* v) override {
        *v = 0xA;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ReleaseChannels(ReleaseChannels) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(ScrollBarStyle* v) override {
        *v = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(ScrollBarStyle) override { return S_OK; }
};

// Shared base for the callbacks: the interface and its IID are template parameters, so a derived
// struct only adds Invoke. The IID has to belong to I, since QueryInterface trusts the pair.
template <class I, const GUID& Iid>
class Handler : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, Iid)) {
            *out = this;
            ++m_refs;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HOST_IUNKNOWN
};

// wmain creates the window before it asks for an environment, because EnvironmentDone passes it on
// as the controller's parent. The environment and controller pointers are filled in by the
// completion handlers, each with a reference of its own.
HWND g_window = nullptr;
Environment* g_environment = nullptr;
Controller* g_controller = nullptr;
// E_PENDING means that no completion has arrived yet. wmain relies on it to show that the handler
// did not run inside the create call.
HRESULT g_environment_code = E_PENDING;
HRESULT g_controller_code = E_PENDING;
int g_navigations = 0;

// Invoke is defined further down, after g_controller_done, which it hands to the engine.
struct EnvironmentDone final : Handler<EnvironmentCompletedHandler, IID_EnvironmentCompletedHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT code, Environment* environment) override;
};
struct ControllerDone final : Handler<ControllerCompletedHandler, IID_ControllerCompletedHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT code, Controller* controller) override;
};

// Allows navigations within the app's own origin and cancels the others. The flow scenario then
// finds both decisions in the log as navigation answers.
struct OnNavigation final : Handler<NavigationStartingEventHandler, IID_NavigationStartingEventHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(WebView*, NavigationStartingEventArgs* args) override {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        ++g_navigations;
        // 23 is the length of the prefix including its last slash. The slash matters: a host that
        // merely begins with the same letters, such as app.korvid.community, differs at the 23rd
        // character and is cancelled.
        if (std::wcsncmp(uri, L"https://app.korvid.com/", 23) != 0) {
            args->put_Cancel(TRUE);
        }
        // The string from get_Uri belongs to this handler, so it is freed once the comparison is
        // done.
        CoTaskMemFree(uri);
        return S_OK;
    }
};
struct OnNewWindow final : Handler<NewWindowRequestedEventHandler, IID_NewWindowRequestedEventHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(WebView*, NewWindowRequestedEventArgs* args) override {
        // Deny through a deferral, to exercise the engine's wait for it.
        Deferral* deferral = nullptr;
        args->GetDeferral(&deferral);
        // Handled is set before Complete because the engine takes its answer once the deferral is
        // finished. Handled without a new window is what the log reports as "denied".
        args->put_Handled(TRUE);
        deferral->Complete();
        deferral->Release();
        return S_OK;
    }
};
// Echoes a message back to the page. {"cmd":"x"} yields the single reply {"echo":{"cmd":"x"}},
// while a string message yields the bare string first and then its JSON form wrapped in the same
// way.
struct OnMessage final : Handler<WebMessageReceivedEventHandler, IID_WebMessageReceivedEventHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, WebMessageReceivedEventArgs* args) override {
        LPWSTR json = nullptr;
        args->get_WebMessageAsJson(&json);
        // The message is already valid JSON, so it can be placed in the object as it is; quoting
        // it again would turn it into a string.
        std::wstring reply = L"{\"echo\":" + std::wstring(json) + L"}";
        CoTaskMemFree(json);
        LPWSTR text = nullptr;
        // Success here is what tells a string message from other JSON. Only then is there a string
        // to post and free.
        if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
            sender->PostWebMessageAsString(text);
            CoTaskMemFree(text);
        }
        return sender->PostWebMessageAsJson(reply.c_str());
    }
};
// Serves a fixed page. It needs g_environment, which EnvironmentDone has set long before a web
// view can raise this event.
struct OnResource final : Handler<WebResourceRequestedEventHandler, IID_WebResourceRequestedEventHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(WebView*, WebResourceRequestedEventArgs* args) override {
        static const char body[] = "<!doctype html>";
        // The size leaves out the literal's terminating null: 16 bytes minus 1 gives the 15 that
        // wmain expects as body_length.
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body), sizeof body - 1);
        WebResourceResponse* response = nullptr;
        // Headers go in as one string with CRLF between them; the log check expects them split
        // into two name and value pairs.
        g_environment->CreateWebResourceResponse(stream, 200, L"OK", L"Content-Type: text/html\r\nX-A: b",
                                                 &response);
        args->put_Response(response);
        // The event arguments hold their own reference to the response after put_Response, so the
        // local ones can be dropped here.
        response->Release();
        stream->Release();
        return S_OK;
    }
};
// Has nothing to do itself; wmain checks the completion through the engine's log entry.
struct OnScriptAdded final : Handler<AddScriptCompletedHandler, IID_AddScriptCompletedHandler> {
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT, LPCWSTR) override { return S_OK; }
};

// These are globals because the engine calls them from the message loop, long after the function
// that registered them has returned.
OnNavigation g_on_navigation;
OnNewWindow g_on_new_window;
OnMessage g_on_message;
OnResource g_on_resource;
OnScriptAdded g_on_script;
ControllerDone g_controller_done;

// Second stage of the start-up: keeps the environment and asks for a controller. Every failure
// path has to post a quit message, since no controller would exist to bring about the closing of
// the window and wmain's loop would never end.
HRESULT EnvironmentDone::Invoke(HRESULT code, Environment* environment) {
    g_environment_code = code;
    if (SUCCEEDED(code)) {
        g_environment = environment;
        // The pointer is only lent for the duration of the call, so keeping it in a global takes a
        // reference.
        environment->AddRef();
        HRESULT hr = environment->CreateCoreWebView2Controller(g_window, &g_controller_done);
        // If the call itself fails, ControllerDone is not going to run, so the code is recorded
        // here in its place.
        if (FAILED(hr)) {
            g_controller_code = hr;
            PostQuitMessage(0);
        }
    } else {
        PostQuitMessage(0);
    }
    return S_OK;
}

// Last stage of the start-up: touches a selection of the interfaces so that their calls appear in
// the log, registers the handlers and starts the first navigation.
HRESULT ControllerDone::Invoke(HRESULT code, Controller* controller) {
    g_controller_code = code;
    if (FAILED(code)) {
        PostQuitMessage(0);
        return S_OK;
    }
    g_controller = controller;
    controller->AddRef();
    Controller4* c4 = nullptr;
    controller->QueryInterface(IID_Controller4, reinterpret_cast<void**>(&c4));
    c4->put_AllowExternalDrop(FALSE);
    // The RECT travels by value, not by pointer. The four numbers in the log show whether both
    // sides agree on that calling convention.
    c4->put_Bounds(RECT{0, 0, 640, 480});
    c4->Release();
    WebView* webview = nullptr;
    controller->get_CoreWebView2(&webview);
    Settings* settings = nullptr;
    webview->get_Settings(&settings);
    Settings9* s9 = nullptr;
    // Setters from the first, a middle and the last part of the settings interface are called
    // through one pointer, so a vtable slot out of place would show up as a wrong or missing log
    // entry.
    settings->QueryInterface(IID_Settings9, reinterpret_cast<void**>(&s9));
    s9->put_AreDevToolsEnabled(FALSE);
    s9->put_UserAgent(L"Agent/1.0");
    s9->put_IsNonClientRegionSupportEnabled(TRUE);
    s9->Release();
    settings->Release();
    WebView_13* w13 = nullptr;
    webview->QueryInterface(IID_WebView_13, reinterpret_cast<void**>(&w13));
    Profile* profile = nullptr;
    w13->get_Profile(&profile);
    profile->put_PreferredColorScheme(2);
    profile->Release();
    w13->Release();
    void* unknown = nullptr;
    // An IID that no interface uses. The refusal must return E_NOINTERFACE, leave the pointer null
    // and be logged as a qi-miss with this same IID.
    static constexpr GUID k_made_up = iid("01234567-89AB-CDEF-0123-456789ABCDEF");
    check(webview->QueryInterface(k_made_up, &unknown) == E_NOINTERFACE && unknown == nullptr,
          "an unknown interface is refused");
    // Each registration overwrites the token, which is fine because no handler is removed again.
    EventRegistrationToken token{};
    // The handlers are registered before Navigate, so that the very first navigation already
    // passes through OnNavigation.
    webview->add_NavigationStarting(&g_on_navigation, &token);
    webview->add_NewWindowRequested(&g_on_new_window, &token);
    webview->add_WebMessageReceived(&g_on_message, &token);
    // Only local.test is covered. The scripted request to other.test therefore has to be logged as
    // not filtered and must not reach OnResource.
    webview->AddWebResourceRequestedFilter(L"https://local.test/*", 0);
    webview->add_WebResourceRequested(&g_on_resource, &token);
    webview->AddScriptToExecuteOnDocumentCreated(L"window.x = 1;", &g_on_script);
    // The log must show this navigation ahead of the scripted ones.
    webview->Navigate(L"https://app.korvid.com/login");
    webview->Release();
    return S_OK;
}

// Closing runs in two steps: WM_CLOSE destroys the window, and the resulting WM_DESTROY posts the
// quit message that ends wmain's loop. In the flow scenario the engine sets this off after its
// last step.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A file that can't be opened gives an empty list, so a missing log makes the checks that look for
// an entry fail instead of stopping the run.
std::vector<std::string> read_lines(const std::wstring& path) {
    std::ifstream in(path.c_str());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Ignores order, which suits the set-up entries; find_from is for steps whose sequence matters.
bool has(const std::vector<std::string>& log, const std::string& fragment) {
    for (auto& line : log) {
        if (line.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Index of the first line holding `fragment` at or after `from`, or -1 (also when `from` is -1: a step
// that was not found leaves nothing to find after it).
int find_from(const std::vector<std::string>& log, const std::string& fragment, int from) {
    if (from < 0) {
        return -1;
    }
    // The line at `from` is searched again, so two fragments looked up in a row may both match the
    // same line.
    for (int i = from; i < int(log.size()); ++i) {
        if (log[size_t(i)].find(fragment) != std::string::npos) {
            return i;
        }
    }
    return -1;
}

using ProbeFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CreateFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, EnvironmentOptions*, EnvironmentCompletedHandler*);

} // namespace

int slot_checks(); // slots_test.cpp

// Writes the scenario's script, loads the engine, runs the message loop and compares the log with
// what the script should have caused. A scenario name without a branch below plays an empty script
// and gets only the common checks.
int wmain(int argc, wchar_t** argv) {
    std::wstring scenario = argc > 1 ? argv[1] : L"flow";
    // The slot checks need neither script nor log, so they run before either is set up.
    if (scenario == L"slots") {
        return slot_checks();
    }
    std::wstring script_path = temp_file(L"engine-script-");
    std::wstring log_path = temp_file(L"engine-log-");
    // Process ids are reused, and entries left by an earlier run could satisfy checks that this
    // run should fail.
    DeleteFileW(log_path.c_str());
    std::string script;
    if (scenario == L"flow") {
        // The steps stand in the order in which the find_from chain below looks for them. The last
        // line is unreadable on purpose and has to come back as a script-error entry.
        script = "navigate https://app.korvid.com/next user\n"
                 "navigate https://elsewhere.example/ redirect\n"
                 "new-window https://elsewhere.example/popup user\n"
                 "new-window\n"
                 "message-json {\"cmd\":\"x\"}\n"
                 "message-string hello \"you\"\n"
                 "resource https://local.test/index.html\n"
                 "resource https://other.test/a.css 2\n"
                 "bogus line\n";
    } else if (scenario == L"environment-fail") {
        script = "environment fail 0x80070005\n";
    } else if (scenario == L"environment-return") {
        script = "environment return 0x80070057\n";
    } else if (scenario == L"controller-fail") {
        script = "controller fail 0x8007000E\n";
    } else if (scenario == L"probe-fail") {
        script = "probe fail 0x80070002\n";
    }
    {
        // The inner block closes the stream, so the script is completely on disk before the engine
        // opens it. Binary mode keeps the line ends as written.
        std::ofstream out(script_path.c_str(), std::ios::binary);
        out << script;
    }
    // Both variables are set before the DLL is loaded, so the engine finds them however early it
    // looks.
    SetEnvironmentVariableW(L"KORVID_TEST_ENGINE_SCRIPT", script_path.c_str());
    SetEnvironmentVariableW(L"KORVID_TEST_ENGINE_LOG", log_path.c_str());
    // A single-threaded apartment fits the design: completions and events arrive through the
    // message loop on this thread, which is why the globals and reference counts need no locking.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HMODULE dll = LoadLibraryW(L"WebView2Loader.dll");
    check(dll != nullptr, "the engine loads");
    if (dll == nullptr) {
        return 1;
    }
    // The detour through void* avoids compiler warnings about casting between unrelated function
    // types.
    auto probe = reinterpret_cast<ProbeFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "GetAvailableCoreWebView2BrowserVersionString")));
    auto create = reinterpret_cast<CreateFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CreateCoreWebView2EnvironmentWithOptions")));
    check(probe != nullptr && create != nullptr, "both loader functions are exported by name");

    LPWSTR version = nullptr;
    HRESULT probed = probe(nullptr, &version);
    // The literal is unsigned because 0x80070002 does not fit a signed 32-bit value; the cast
    // makes it the same negative HRESULT that the probe returns. This scenario ends here, without
    // window or environment.
    if (scenario == L"probe-fail") {
        check(probed == HRESULT(0x80070002) && version == nullptr, "the probe fails as scripted");
        auto log = read_lines(log_path);
        check(has(log, R"("event":"probe","browser_folder":null)"), "the probe is logged with no folder");
        return g_failures == 0 ? 0 : 1;
    }
    check(probed == S_OK && version != nullptr && std::wstring(version) == L"145.0.3800.47",
          "the probe answers with a version");
    CoTaskMemFree(version);

    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SelftestMain";
    RegisterClassW(&wc);
    // The window is never shown; it serves as the controller's parent and as the target of the
    // engine's WM_CLOSE. Its title is looked up again in the closing-window entry.
    g_window = CreateWindowExW(0, wc.lpszClassName, L"Selftest", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                               nullptr, wc.hInstance, nullptr);

    // Both objects are locals that the engine holds pointers to, so they have to stay in scope
    // until the message loop is over.
    Options options;
    EnvironmentDone environment_done;
    HRESULT created = create(nullptr, L"C:\\profile", &options, &environment_done);
    // When the call itself fails no handler will post a quit message, so this branch must skip the
    // loop.
    if (scenario == L"environment-return") {
        check(created == HRESULT(0x80070057), "the loader returns the scripted error");
    } else {
        check(created == S_OK, "environment creation starts");
        // This has to be checked before the loop starts, as the loop is where the completion is
        // delivered.
        check(g_environment_code == E_PENDING,
              "the completion handler is not called before the call returns");
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; the comparison with 0 ends the
        // loop in both cases.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    auto log = read_lines(log_path);
    for (auto& line : log) {
        std::printf("  log: %s\n", line.c_str());
    }
    check(options.m_refs == 1, "the engine releases every options interface it took");
    // In the raw string the two backslashes are literal: they are the JSON escape of the single
    // one in the path passed to create.
    check(has(log, R"("event":"create-environment","browser_folder":null,"user_data_folder":"C:\\profile")"),
          "the call's arguments are logged");
    // These checks also run when creation is scripted to fail, so the engine has to read the
    // options before it reports the error. BOOL values appear as 0 or 1.
    for (const char* option :
         {R"("name":"AdditionalBrowserArguments","result":"0x00000000","value":"--a --b","co_task_mem":1)",
          R"("name":"Language","result":"0x00000000","value":"de-DE")",
          R"("name":"TargetCompatibleBrowserVersion","result":"0x00000000","value":"1.2.3.4")",
          R"("name":"AllowSingleSignOnUsingOSPrimaryAccount","result":"0x00000000","value":0)",
          R"("name":"ExclusiveUserDataFolderAccess","result":"0x00000000","value":1)",
          R"("name":"IsCustomCrashReportingEnabled","result":"0x00000000","value":0)",
          R"("name":"CustomSchemeRegistrations","result":"0x00000000","value":0)",
          R"("name":"EnableTrackingPrevention","result":"0x00000000","value":1)",
          R"("name":"AreBrowserExtensionsEnabled","result":"0x00000000","value":0)",
          R"("name":"ChannelSearchKind","result":"0x00000000","value":1)",
          R"("name":"ReleaseChannels","result":"0x00000000","value":10)",
          R"("name":"ScrollBarStyle","result":"0x00000000","value":1)"}) {
        check(has(log, option), std::string("option read: ") + option);
    }
    if (scenario == L"environment-fail") {
        check(g_environment_code == HRESULT(0x80070005), "the completion handler gets the scripted error");
    } else if (scenario == L"controller-fail") {
        check(g_environment_code == S_OK, "the environment is created");
        // S_OK for the environment and an error here together show that the failure came from the
        // second stage, through ControllerDone.
        check(g_controller_code == HRESULT(0x8007000E), "the controller completion gets the scripted error");
        check(has(log, R"("event":"create-controller","parent_is_window":true,"parent_is_child":false)"),
              "the controller's parent window is logged");
    } else if (scenario == L"flow") {
        check(g_controller_code == S_OK, "the controller is created");
        check(has(log, R"("event":"script-error","line":"bogus line")"),
              "a line the engine can't read is logged");
        check(has(log, R"("event":"controller-put","name":"AllowExternalDrop","value":0)"),
              "AllowExternalDrop");
        check(has(log, R"("name":"Bounds","left":0,"top":0,"right":640,"bottom":480)"), "bounds by value");
        check(has(log, R"("event":"setting","name":"AreDevToolsEnabled","value":0)"), "a settings put");
        check(has(log, R"("event":"setting","name":"UserAgent","value":"Agent/1.0")"), "the user agent");
        check(has(log, R"("event":"setting","name":"IsNonClientRegionSupportEnabled","value":1)"),
              "the last settings slot");
        check(has(log, R"("event":"profile-put","name":"PreferredColorScheme","value":2)"), "the profile");
        check(
            has(log, R"("event":"qi-miss","object":"webview","iid":"01234567-89AB-CDEF-0123-456789ABCDEF")"),
            "a refused interface is logged");
        check(has(log, R"("event":"add-script","id":"script-1","script":"window.x = 1;")"), "the script");
        check(has(log, R"("event":"add-script-completed","id":"script-1")"), "the script's completion");
        check(has(log, R"("event":"add-handler","object":"webview","name":"NavigationStarting")"),
              "a handler");
        // The shell's own navigation first, then the scripted steps in order.
        int at = find_from(log, R"("origin":"shell","uri":"https://app.korvid.com/login")", 0);
        check(at >= 0, "the shell's navigation plays first");
        // Each search begins at the line the previous one found, which is how the chain proves the
        // order. After one miss the rest fail as well, so the first FAILED line is the one to look
        // at.
        at = find_from(
            log, R"("event":"navigation-answer","uri":"https://app.korvid.com/login","cancel":false)", at);
        check(at >= 0, "the start page is allowed");
        at = find_from(
            log, R"("origin":"page","uri":"https://app.korvid.com/next","user":true,"redirect":false)", at);
        check(at >= 0, "the first scripted navigation and its flags");
        at = find_from(log, R"("uri":"https://elsewhere.example/","user":false,"redirect":true)", at);
        check(at >= 0, "a redirect");
        at = find_from(log, R"("event":"navigation-answer","uri":"https://elsewhere.example/","cancel":true)",
                       at);
        check(at >= 0, "the host's cancel is read back");
        at = find_from(log, R"("event":"deferral-completed","for":"new-window")", at);
        check(at >= 0, "the deferral is completed");
        at =
            find_from(log,
                      R"("event":"new-window-answer","uri":"https://elsewhere.example/popup","handled":true,)"
                      R"("new_window":false,"outcome":"denied")",
                      at);
        check(at >= 0, "a denied popup, answered after its deferral");
        at = find_from(log, R"("event":"new-window-answer","uri":"","handled":true)", at);
        check(at >= 0, "a popup without an address");
        // The reply is itself logged as a JSON string, so each of its quotes appears with a
        // backslash.
        at = find_from(log, R"("event":"post-web-message","as":"json","text":"{\"echo\":{\"cmd\":\"x\"}}")",
                       at);
        check(at >= 0, "a JSON reply");
        // Only OnMessage's string branch produces this entry, so it also shows that the engine
        // recognised the message as a string.
        at = find_from(log, R"("event":"post-web-message","as":"string","text":"hello \"you\"")", at);
        check(at >= 0, "a string message arrives as a string");
        at = find_from(log,
                       R"("event":"resource-answer","uri":"https://local.test/index.html","response":true,)"
                       R"("status":200,"reason":"OK","headers":[["Content-Type","text/html"],["X-A","b"]],)"
                       R"("body":"<!doctype html>","body_length":15)",
                       at);
        check(at >= 0, "a served resource with its headers and body");
        at = find_from(
            log,
            R"("event":"resource-request","uri":"https://other.test/a.css","context":2,"filtered":false)",
            at);
        check(at >= 0, "a resource outside the filters is not offered to the host");
        // The later navigation to elsewhere.example was cancelled, so the document stays at /next.
        at = find_from(log, R"("event":"final-state","source":"https://app.korvid.com/next")", at);
        check(at >= 0, "the final state keeps the last allowed document");
        // Only the settings that were actually put are listed, and the user agent has a field of
        // its own.
        check(
            has(log,
                R"("settings_put":{"AreDevToolsEnabled":0,"IsNonClientRegionSupportEnabled":1},"user_agent":"Agent/1.0")"),
            "the final state lists the settings put");
        check(has(log, R"("event":"closing-window","title":"Selftest")"),
              "the engine closes the main window");
    }
    DeleteFileW(script_path.c_str());
    DeleteFileW(log_path.c_str());
    std::printf("%d failed\n", g_failures);
    // The number of failures is reduced to 0 or 1, which is all a test runner needs from the exit
    // code.
    return g_failures == 0 ? 0 : 1;
}
