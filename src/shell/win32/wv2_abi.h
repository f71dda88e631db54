// Our own declarations of the WebView2 COM interfaces the Windows shell uses, written from the public
// binary interface (IIDs, vtable order, parameter types); no SDK header is involved.
//
// Every interface is declared C-style: a struct holding a pointer to its vtable, and the vtable as a
// struct of function pointers, one member per slot, inherited slots first. That lets the compiler check
// the layout: each vtable has a static_assert on its total slot count, and every method the shell calls
// has one on its absolute slot number. Slots the shell never calls are still declared (typed where the
// types are plain, `void*` for interfaces we do not declare) or, for long runs of them, reserved as an
// array whose length is checked by the slot asserts around it.
//
// Every declaration names the public interface whose layout it mirrors.
#pragma once

// clang-format off
#include <windows.h> // first: the other system headers build on it
#include <ole2.h>
// clang-format on

#include <cstddef>

namespace korvid::shell::win32::wv2 {

// Every vtable starts with IUnknown's three slots. The object pointer is typed void* here because the
// same three members serve every interface.
struct UnknownVtbl {
    // On success the pointer written to `object` carries a reference that the caller must release.
    // An object without the interface answers E_NOINTERFACE, which is how a newer interface
    // version is probed for on an older runtime.
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(void* self, REFIID iid, void** object);
    // A pointer kept beyond the call that lent it needs its own AddRef, matched by one Release.
    // The returned count is for diagnostics and should not steer any logic.
    ULONG(STDMETHODCALLTYPE* AddRef)(void* self);
    ULONG(STDMETHODCALLTYPE* Release)(void* self);
};

// An interface pointer can be viewed as this type, because the interface structs start with their
// vtable pointer and the vtables with these three slots. One reference-counting helper can thus
// serve them all, even the types that are only forward declared below.
struct Unknown {
    const UnknownVtbl* lpVtbl;
};

// Mirrors EventRegistrationToken (eventtoken.h): 8 bytes, returned by add_*, passed by value to remove_*.
struct EventRegistrationToken {
    // Opaque to us: the value from add_* goes back unchanged to the matching remove_* and means
    // nothing to other events.
    INT64 value;
};
// The token crosses the binary boundary by value, so another size would change how the remove_*
// calls pass their argument.
static_assert(sizeof(EventRegistrationToken) == 8);

// Mirrors COREWEBVIEW2_COLOR: A, R, G, B bytes in that order, passed by value.
struct Color {
    // Alpha comes first, unlike in the common RGBA order: {255, 0, 0, 0} is opaque black, not a
    // fully transparent red.
    BYTE a, r, g, b;
};
// The four bytes travel as one 32-bit argument; padding or wider members would change what
// put_DefaultBackgroundColor receives.
static_assert(sizeof(Color) == 4);

// Enumerations travel as 32-bit values (v1_enum in the interface definitions).
using PreferredColorScheme = INT32; // COREWEBVIEW2_PREFERRED_COLOR_SCHEME
// Auto leaves the choice to the system's setting, while the other two values pin it.
inline constexpr PreferredColorScheme preferred_color_scheme_auto = 0;
inline constexpr PreferredColorScheme preferred_color_scheme_light = 1;
inline constexpr PreferredColorScheme preferred_color_scheme_dark = 2;

using ReleaseChannels = INT32; // COREWEBVIEW2_RELEASE_CHANNELS, bit flags
// Each channel has its own bit, so a set is built with OR: stable and beta give 0x1 | 0x2 = 0x3,
// and all four give 0xF.
inline constexpr ReleaseChannels release_channel_stable = 0x1;
inline constexpr ReleaseChannels release_channel_beta = 0x2;
inline constexpr ReleaseChannels release_channel_dev = 0x4;
inline constexpr ReleaseChannels release_channel_canary = 0x8;

using ChannelSearchKind = INT32; // COREWEBVIEW2_CHANNEL_SEARCH_KIND
// Sets the direction of the search through the allowed channels: from stable towards canary, or
// the other way round.
inline constexpr ChannelSearchKind channel_search_most_stable = 0;
inline constexpr ChannelSearchKind channel_search_least_stable = 1;

using ScrollBarStyle = INT32; // COREWEBVIEW2_SCROLLBAR_STYLE
// Overlay bars are drawn on top of the page, so they take no width from its layout.
inline constexpr ScrollBarStyle scroll_bar_style_default = 0;
inline constexpr ScrollBarStyle scroll_bar_style_fluent_overlay = 1;

using WebResourceContext = INT32; // COREWEBVIEW2_WEB_RESOURCE_CONTEXT
// Goes with a URI pattern into AddWebResourceRequestedFilter. This value matches every kind of
// resource, so the URI alone decides.
inline constexpr WebResourceContext web_resource_context_all = 0;

using MoveFocusReason = INT32; // COREWEBVIEW2_MOVE_FOCUS_REASON
// Says that the host moved the focus on its own account, as opposed to a Tab or Shift+Tab step
// into the page, for which the engine has separate reasons.
inline constexpr MoveFocusReason move_focus_programmatic = 0;

// COREWEBVIEW2_PROCESS_FAILED_KIND. Not in the cross-checked interface table (see
// ICoreWebView2ProcessFailedEventHandler below). Only the kinds the engine leaves to the program are
// named; it recovers from the others (3 to 9: frames' renderers, utility, GPU and other helpers) itself.
using ProcessFailedKind = INT32;
// The engine instance is gone together with its browser process. Existing controllers and web
// views cannot be used again, so recovery means building them anew, as Window::rebuild_webview()
// does.
inline constexpr ProcessFailedKind process_failed_browser_process_exited = 0;
// Only the page's renderer ended; the controller and web view objects live on, so a reload can
// bring the page back.
inline constexpr ProcessFailedKind process_failed_render_process_exited = 1;
// The renderer still exists but does not react. The engine can report this again and again while
// the page hangs, so a receiver has to expect duplicates.
inline constexpr ProcessFailedKind process_failed_render_process_unresponsive = 2;

using BoundsMode = INT32;             // COREWEBVIEW2_BOUNDS_MODE
using HostResourceAccessKind = INT32; // COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND
using PdfToolbarItems = INT32;        // COREWEBVIEW2_PDF_TOOLBAR_ITEMS

// Checks that `member` of vtable `vtbl` sits at absolute slot `slot` (IUnknown's three included).
#define KORVID_WV2_SLOT(vtbl, member, slot)                                                                  \
    static_assert(offsetof(vtbl, member) == (slot) * sizeof(void*),                                          \
                  #vtbl "::" #member " is not at slot " #slot)
// Counts in pointers, so one number holds for both word sizes: 11 slots are 44 bytes in a 32-bit
// build and 88 in a 64-bit one. The total also catches an entry added or lost behind the last slot
// that is checked by name.
#define KORVID_WV2_TOTAL(vtbl, total)                                                                        \
    static_assert(sizeof(vtbl) == (total) * sizeof(void*), #vtbl " does not have " #total " slots")

// Declared ahead because the vtables take pointers to interfaces that are defined further down.
// The response, header and deferral types stay incomplete in this header: their pointers can be
// passed on, but their own methods cannot be called through them.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Profile;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2Deferral;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2ProcessFailedEventArgs;

// ---- Handlers: IUnknown + Invoke at slot 3. We implement these. --------------------------------------

template <class Self, class... Args>
struct HandlerVtbl {
    // Must stay first: a handler is a COM object itself, and the engine counts its references
    // through these slots.
    UnknownVtbl unknown;
    // `Args` is a status and a result for a finished operation, or a sender and its arguments for
    // an event. Interface pointers received here are borrowed for the call, so keeping one needs
    // AddRef. The caller sits behind a binary interface, so no exception may leave an
    // implementation.
    HRESULT(STDMETHODCALLTYPE* Invoke)(Self* self, Args... args);
};

// Mirrors ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                             ICoreWebView2Environment*>;
    // The identity a handler object has to answer to in QueryInterface, besides that of IUnknown.
    static constexpr GUID iid = {
        0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
    // The engine finds the methods through this pointer at the start of the object, so an
    // implementation keeps it as the first member and puts its own state behind it.
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2CreateCoreWebView2ControllerCompletedHandler.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                             ICoreWebView2Controller*>;
    // This handler delivers the controller, and get_CoreWebView2 leads from there to the page. The
    // status has to be checked before the pointer is used.
    static constexpr GUID iid = {
        0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2NavigationStartingEventHandler.
struct ICoreWebView2NavigationStartingEventHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                             ICoreWebView2NavigationStartingEventArgs*>;
    // The event comes before the top-level document navigates, and its arguments let the handler
    // cancel. Frames have their own event in ICoreWebView2.
    static constexpr GUID iid = {
        0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2NewWindowRequestedEventHandler.
struct ICoreWebView2NewWindowRequestedEventHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2NewWindowRequestedEventArgs*>;
    // Raised when a page asks for a new window, by script or by a link. If the handler neither
    // marks the request as handled nor supplies a web view, the engine opens a popup of its own.
    static constexpr GUID iid = {
        0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2WebMessageReceivedEventHandler.
struct ICoreWebView2WebMessageReceivedEventHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebMessageReceivedEventArgs*>;
    // Raised when script in the page posts a message to the host. The arguments carry the sender's
    // address, so a handler can tell documents apart.
    static constexpr GUID iid = {
        0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2WebResourceRequestedEventHandler.
struct ICoreWebView2WebResourceRequestedEventHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebResourceRequestedEventArgs*>;
    // Attaching this handler is not enough: the event is raised only for requests that match a
    // filter set with AddWebResourceRequestedFilter.
    static constexpr GUID iid = {
        0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler {
    using Vtbl =
        HandlerVtbl<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
    // The string given to Invoke is the id that RemoveScriptToExecuteOnDocumentCreated expects. It
    // is lent for the call, so it has to be copied to be kept.
    static constexpr GUID iid = {
        0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2ProcessFailedEventHandler. NOTE: this IID and the event arguments' below are
// not in the cross-checked interface table the others were written from; they are our own record of
// the public interface, and windows.webview2_iids reports them as unconfirmed until the table lists
// them. Attaching the handler is therefore allowed to fail without failing the web view.
struct ICoreWebView2ProcessFailedEventHandler {
    using Vtbl = HandlerVtbl<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                             ICoreWebView2ProcessFailedEventArgs*>;
    static constexpr GUID iid = {
        0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
    const Vtbl* lpVtbl;
};

// The handler vtables all come from HandlerVtbl and hold only pointers, so their size and the slot
// of Invoke do not depend on the argument types. A few instantiations can therefore stand for the
// rest.
KORVID_WV2_SLOT(ICoreWebView2NavigationStartingEventHandler::Vtbl, Invoke, 3);
KORVID_WV2_SLOT(ICoreWebView2ProcessFailedEventHandler::Vtbl, Invoke, 3);
KORVID_WV2_TOTAL(ICoreWebView2ProcessFailedEventHandler::Vtbl, 4);
KORVID_WV2_TOTAL(ICoreWebView2NavigationStartingEventHandler::Vtbl, 4);
KORVID_WV2_TOTAL(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Vtbl, 4);

// ---- Loader exports ------------------------------------------------------------------------------------

// Mirrors the loader's CreateCoreWebView2EnvironmentWithOptions.
using CreateEnvironmentWithOptionsFn = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// Mirrors the loader's GetAvailableCoreWebView2BrowserVersionString.
using GetAvailableBrowserVersionStringFn = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_executable_folder,
                                                                       LPWSTR* version_info);

// ---- Environment options: we implement these. Versions 2 to 8 each derive from IUnknown, not from the
// previous version, so the options object carries one vtable per version. -----------------------------

// Mirrors ICoreWebView2EnvironmentOptions.
struct ICoreWebView2EnvironmentOptions {
    // Here the engine is the caller. A string returned by a getter must come from CoTaskMemAlloc,
    // because the caller frees it, and a string given to a setter must be copied, because it stays
    // the caller's.
    struct Vtbl {
        UnknownVtbl unknown;
        // One string holds all switches, separated by spaces. Environments that share a user data
        // folder have to agree on it, or creating the later one fails.
        HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)(ICoreWebView2EnvironmentOptions*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)(ICoreWebView2EnvironmentOptions*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* get_Language)(ICoreWebView2EnvironmentOptions*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* put_Language)(ICoreWebView2EnvironmentOptions*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)
        (ICoreWebView2EnvironmentOptions*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)
        (ICoreWebView2EnvironmentOptions*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)
        (ICoreWebView2EnvironmentOptions*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)
        (ICoreWebView2EnvironmentOptions*, BOOL);
    };
    // The engine receives the options through this interface and asks the same object for the
    // later versions with QueryInterface. Answering E_NOINTERFACE for a version leaves its setting
    // at the engine's default.
    static constexpr GUID iid = {
        0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
    const Vtbl* lpVtbl;
};
// Four get/put pairs follow the IUnknown slots: 3 + 8 = 11, with the last setter in slot 10.
KORVID_WV2_SLOT(ICoreWebView2EnvironmentOptions::Vtbl, get_AdditionalBrowserArguments, 3);
KORVID_WV2_SLOT(ICoreWebView2EnvironmentOptions::Vtbl, put_AllowSingleSignOnUsingOSPrimaryAccount, 10);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions::Vtbl, 11);

// One BOOL property on its own IUnknown-based interface: the shape of options versions 2, 3, 5 and 6.
template <class Self>
struct BoolPropertyVtbl {
    // Because each version restarts at IUnknown, get and put sit in slots 3 and 4 in all four.
    // QueryInterface must hand out the address of the vtable pointer that belongs to the requested
    // version, not that of the base options.
    UnknownVtbl unknown;
    // BOOL is a 32-bit integer. Writing the result through a pointer to a one-byte bool would
    // leave three bytes unset.
    HRESULT(STDMETHODCALLTYPE* get)(Self*, BOOL*);
    HRESULT(STDMETHODCALLTYPE* put)(Self*, BOOL);
};

// Mirrors ICoreWebView2EnvironmentOptions2 (ExclusiveUserDataFolderAccess).
struct ICoreWebView2EnvironmentOptions2 {
    using Vtbl = BoolPropertyVtbl<ICoreWebView2EnvironmentOptions2>;
    // TRUE keeps other processes from creating web views on the same user data folder.
    static constexpr GUID iid = {
        0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2EnvironmentOptions3 (IsCustomCrashReportingEnabled).
struct ICoreWebView2EnvironmentOptions3 {
    using Vtbl = BoolPropertyVtbl<ICoreWebView2EnvironmentOptions3>;
    // TRUE keeps crash dumps on the machine for the program to collect, instead of having the
    // engine upload them.
    static constexpr GUID iid = {
        0x4A5C436E, 0xA9E3, 0x4A2E, {0x89, 0xC3, 0x91, 0x0D, 0x35, 0x13, 0xF5, 0xCC}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2EnvironmentOptions4 (custom scheme registrations; we register none). The
// registrations are ICoreWebView2CustomSchemeRegistration pointers, which we never touch.
struct ICoreWebView2EnvironmentOptions4 {
    struct Vtbl {
        UnknownVtbl unknown;
        // The result is an array of interface pointers returned through a parameter, hence the
        // three levels. With nothing registered the count is 0, and the caller has no element to
        // read.
        HRESULT(STDMETHODCALLTYPE* GetCustomSchemeRegistrations)
        (ICoreWebView2EnvironmentOptions4*, UINT32* count, void*** registrations);
        HRESULT(STDMETHODCALLTYPE* SetCustomSchemeRegistrations)
        (ICoreWebView2EnvironmentOptions4*, UINT32 count, void** registrations);
    };
    static constexpr GUID iid = {
        0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2EnvironmentOptions5 (EnableTrackingPrevention).
struct ICoreWebView2EnvironmentOptions5 {
    using Vtbl = BoolPropertyVtbl<ICoreWebView2EnvironmentOptions5>;
    // Tracking prevention is on by default and costs some time when pages load; FALSE suits a host
    // that shows only its own content.
    static constexpr GUID iid = {
        0x0AE35D64, 0xC47F, 0x4464, {0x81, 0x4E, 0x25, 0x9C, 0x34, 0x5D, 0x15, 0x01}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2EnvironmentOptions6 (AreBrowserExtensionsEnabled).
struct ICoreWebView2EnvironmentOptions6 {
    using Vtbl = BoolPropertyVtbl<ICoreWebView2EnvironmentOptions6>;
    // Extensions are off unless this reports TRUE.
    static constexpr GUID iid = {
        0x57D29CC3, 0xC84F, 0x42A0, {0xB0, 0xE2, 0xEF, 0xFB, 0xD5, 0xE1, 0x79, 0xDE}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2EnvironmentOptions7 (ChannelSearchKind, ReleaseChannels).
struct ICoreWebView2EnvironmentOptions7 {
    // The two properties work together: ReleaseChannels limits which channels may be used, and
    // ChannelSearchKind sets the order in which those are tried.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_ChannelSearchKind)
        (ICoreWebView2EnvironmentOptions7*, ChannelSearchKind*);
        HRESULT(STDMETHODCALLTYPE* put_ChannelSearchKind)
        (ICoreWebView2EnvironmentOptions7*, ChannelSearchKind);
        HRESULT(STDMETHODCALLTYPE* get_ReleaseChannels)(ICoreWebView2EnvironmentOptions7*, ReleaseChannels*);
        HRESULT(STDMETHODCALLTYPE* put_ReleaseChannels)(ICoreWebView2EnvironmentOptions7*, ReleaseChannels);
    };
    static constexpr GUID iid = {
        0xC48D539F, 0xE39F, 0x441C, {0xAE, 0x68, 0x1F, 0x66, 0xE5, 0x70, 0xBD, 0xC5}};
    const Vtbl* lpVtbl;
};

// Mirrors ICoreWebView2EnvironmentOptions8 (ScrollBarStyle).
struct ICoreWebView2EnvironmentOptions8 {
    // Read when the environment is created, so a later change does not reach web views that
    // already run.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_ScrollBarStyle)(ICoreWebView2EnvironmentOptions8*, ScrollBarStyle*);
        HRESULT(STDMETHODCALLTYPE* put_ScrollBarStyle)(ICoreWebView2EnvironmentOptions8*, ScrollBarStyle);
    };
    static constexpr GUID iid = {
        0x7C7ECF51, 0xE918, 0x5CAF, {0x85, 0x3C, 0xE9, 0xA2, 0xBC, 0xC2, 0x77, 0x75}};
    const Vtbl* lpVtbl;
};

// The IUnknown slots and one get/put pair make 5. Version 4 reaches the same count with its two
// registration methods, and version 7 has two pairs, which gives 3 + 4 = 7.
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions2::Vtbl, 5);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions3::Vtbl, 5);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions4::Vtbl, 5);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions5::Vtbl, 5);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions6::Vtbl, 5);
KORVID_WV2_SLOT(ICoreWebView2EnvironmentOptions7::Vtbl, put_ReleaseChannels, 6);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions7::Vtbl, 7);
KORVID_WV2_TOTAL(ICoreWebView2EnvironmentOptions8::Vtbl, 5);

// ---- Environment -----------------------------------------------------------------------------------

// Mirrors ICoreWebView2Environment.
struct ICoreWebView2Environment {
    // The root of the object chain: an environment creates controllers, a controller hands out its
    // web view, and the web view hands out its settings. A pointer obtained through an out
    // parameter on the way belongs to the caller and has to be released.
    struct Vtbl {
        UnknownVtbl unknown;
        // Returns before the controller exists. The result comes through the handler, which needs
        // a running message loop on the calling thread, so S_OK here only means that the request
        // was accepted.
        HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
        (ICoreWebView2Environment*, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*);
        // Builds the reply to an intercepted request, which put_Response then hands over.
        // `headers` is one string with a header per line, and the body is taken from the stream.
        HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
        (ICoreWebView2Environment*, IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
         ICoreWebView2WebResourceResponse** response);
        HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(ICoreWebView2Environment*, LPWSTR*);
        // The handler is untyped because its interface is not declared here. Attaching it would
        // first need a typed vtable and IID like those above.
        HRESULT(STDMETHODCALLTYPE* add_NewBrowserVersionAvailable)
        (ICoreWebView2Environment*, void* handler, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_NewBrowserVersionAvailable)
        (ICoreWebView2Environment*, EventRegistrationToken);
    };
    static constexpr GUID iid = {
        0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
    const Vtbl* lpVtbl;
};
// Five methods after IUnknown give 3 + 5 = 8 slots.
KORVID_WV2_SLOT(ICoreWebView2Environment::Vtbl, CreateCoreWebView2Controller, 3);
KORVID_WV2_SLOT(ICoreWebView2Environment::Vtbl, CreateWebResourceResponse, 4);
KORVID_WV2_TOTAL(ICoreWebView2Environment::Vtbl, 8);

// ---- Controller chain ---------------------------------------------------------------------------------

// Mirrors ICoreWebView2Controller.
struct ICoreWebView2Controller {
    // A controller deals with the place of the web view in its parent window, while ICoreWebView2
    // deals with the page. The order of the members is the binary contract: moving or dropping one
    // sends the calls behind it to other methods.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_IsVisible)(ICoreWebView2Controller*, BOOL*);
        // Kept apart from the visibility of the parent window; a hidden web view does less
        // rendering work.
        HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_Bounds)(ICoreWebView2Controller*, RECT*);
        // The rectangle is passed by value, in client coordinates of the parent window. Right and
        // bottom are edges, not sizes: 800 by 600 at offset 10, 10 is {10, 10, 810, 610}.
        HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller*, RECT);
        HRESULT(STDMETHODCALLTYPE* get_ZoomFactor)(ICoreWebView2Controller*, double*);
        HRESULT(STDMETHODCALLTYPE* put_ZoomFactor)(ICoreWebView2Controller*, double);
        HRESULT(STDMETHODCALLTYPE* add_ZoomFactorChanged)
        (ICoreWebView2Controller*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_ZoomFactorChanged)
        (ICoreWebView2Controller*, EventRegistrationToken);
        // Changes both values in one step, which avoids an intermediate layout with the new size
        // and the old zoom.
        HRESULT(STDMETHODCALLTYPE* SetBoundsAndZoomFactor)(ICoreWebView2Controller*, RECT, double);
        // Moves the keyboard focus into the page. Focus on the parent window alone does not do
        // this, so the host has to pass it on.
        HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller*, MoveFocusReason);
        HRESULT(STDMETHODCALLTYPE* add_MoveFocusRequested)
        (ICoreWebView2Controller*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_MoveFocusRequested)
        (ICoreWebView2Controller*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_GotFocus)(ICoreWebView2Controller*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_GotFocus)(ICoreWebView2Controller*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_LostFocus)(ICoreWebView2Controller*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_LostFocus)(ICoreWebView2Controller*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_AcceleratorKeyPressed)
        (ICoreWebView2Controller*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_AcceleratorKeyPressed)
        (ICoreWebView2Controller*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* get_ParentWindow)(ICoreWebView2Controller*, HWND*);
        HRESULT(STDMETHODCALLTYPE* put_ParentWindow)(ICoreWebView2Controller*, HWND);
        // A move of the top-level window leaves the bounds as they are, so the engine must be told
        // separately. Without it, parts such as drop-down lists could open at the old position.
        HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller*);
        // Ends the web view and its events. References still held need their Release afterwards,
        // but most other calls then fail.
        HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller*);
        // The pointer comes with a reference of its own, separate from the controller's.
        HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller*, ICoreWebView2**);
    };
    static constexpr GUID iid = {
        0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
    const Vtbl* lpVtbl;
};
// Checks spread over the table narrow down a slip: if slot 23 passes and slot 24 does not, the
// entry at issue lies between these two.
KORVID_WV2_SLOT(ICoreWebView2Controller::Vtbl, put_IsVisible, 4);
KORVID_WV2_SLOT(ICoreWebView2Controller::Vtbl, put_Bounds, 6);
KORVID_WV2_SLOT(ICoreWebView2Controller::Vtbl, MoveFocus, 12);
KORVID_WV2_SLOT(ICoreWebView2Controller::Vtbl, NotifyParentWindowPositionChanged, 23);
KORVID_WV2_SLOT(ICoreWebView2Controller::Vtbl, Close, 24);
KORVID_WV2_SLOT(ICoreWebView2Controller::Vtbl, get_CoreWebView2, 25);
KORVID_WV2_TOTAL(ICoreWebView2Controller::Vtbl, 26);

// Mirrors ICoreWebView2Controller4 (derives from Controller3, Controller2, Controller).
struct ICoreWebView2Controller4 {
    struct Vtbl {
        // Embedding the whole base vtable keeps its 26 slots in front, so the first new method
        // lands in slot 26. The inherited methods still expect an ICoreWebView2Controller pointer,
        // so calling one through this struct needs a cast of the object pointer.
        ICoreWebView2Controller::Vtbl controller;
        // ICoreWebView2Controller2
        HRESULT(STDMETHODCALLTYPE* get_DefaultBackgroundColor)(ICoreWebView2Controller4*, Color*);
        // The engine accepts only fully opaque or fully transparent colours, so alpha has to be
        // 255 or 0.
        HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(ICoreWebView2Controller4*, Color);
        // ICoreWebView2Controller3
        HRESULT(STDMETHODCALLTYPE* get_RasterizationScale)(ICoreWebView2Controller4*, double*);
        // The ratio of physical to logical pixels, 1.5 at 144 DPI. While
        // ShouldDetectMonitorScaleChanges is TRUE, the engine adjusts it itself when the monitor
        // scale changes.
        HRESULT(STDMETHODCALLTYPE* put_RasterizationScale)(ICoreWebView2Controller4*, double);
        HRESULT(STDMETHODCALLTYPE* get_ShouldDetectMonitorScaleChanges)(ICoreWebView2Controller4*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_ShouldDetectMonitorScaleChanges)(ICoreWebView2Controller4*, BOOL);
        HRESULT(STDMETHODCALLTYPE* add_RasterizationScaleChanged)
        (ICoreWebView2Controller4*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_RasterizationScaleChanged)
        (ICoreWebView2Controller4*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* get_BoundsMode)(ICoreWebView2Controller4*, BoundsMode*);
        // Decides whether the bounds count raw pixels or units multiplied by the rasterization
        // scale. In the second mode a width of 800 at scale 1.5 covers 1200 pixels.
        HRESULT(STDMETHODCALLTYPE* put_BoundsMode)(ICoreWebView2Controller4*, BoundsMode);
        // ICoreWebView2Controller4
        HRESULT(STDMETHODCALLTYPE* get_AllowExternalDrop)(ICoreWebView2Controller4*, BOOL*);
        // FALSE keeps objects dragged in from outside the window from being dropped on the page.
        HRESULT(STDMETHODCALLTYPE* put_AllowExternalDrop)(ICoreWebView2Controller4*, BOOL);
    };
    // Asked for with QueryInterface on the plain controller. A runtime older than this version
    // refuses, so what versions 2 to 4 add has to be treated as optional.
    static constexpr GUID iid = {
        0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}};
    const Vtbl* lpVtbl;
};
// Version 2 adds two slots, version 3 eight and version 4 two: 26 + 2 + 8 + 2 = 38.
KORVID_WV2_SLOT(ICoreWebView2Controller4::Vtbl, get_DefaultBackgroundColor, 26);
KORVID_WV2_SLOT(ICoreWebView2Controller4::Vtbl, get_RasterizationScale, 28);
KORVID_WV2_SLOT(ICoreWebView2Controller4::Vtbl, put_AllowExternalDrop, 37);
KORVID_WV2_TOTAL(ICoreWebView2Controller4::Vtbl, 38);

// ---- ICoreWebView2 chain -----------------------------------------------------------------------------

// Mirrors ICoreWebView2. Handler parameters of events we never attach are void*.
struct ICoreWebView2 {
    // A published COM interface does not change, and new methods arrive in derived interfaces.
    // This table therefore stays at 61 slots whatever runtime is installed.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2*, ICoreWebView2Settings**);
        // A string the engine returns through LPWSTR* is allocated for the caller, who frees it
        // with CoTaskMemFree. This holds for the getters of the other engine interfaces too.
        HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2*, LPWSTR*);
        // Starts the load and returns before it is done. The address must be absolute, scheme
        // included; a bare host name is rejected.
        HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2*, LPCWSTR);
        // To see the first navigation as well, the handler has to be attached before the first
        // Navigate call.
        HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
        (ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_SourceChanged)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_SourceChanged)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_HistoryChanged)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_HistoryChanged)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)
        (ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationStarting)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_FrameNavigationCompleted)
        (ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationCompleted)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_ScriptDialogOpening)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_ScriptDialogOpening)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)
        (ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(ICoreWebView2*, EventRegistrationToken);
        // The script runs in each document created later, before the page's own scripts.
        // Registration finishes asynchronously, so a navigation started before the handler is
        // called may miss it.
        HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
        (ICoreWebView2*, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*);
        HRESULT(STDMETHODCALLTYPE* RemoveScriptToExecuteOnDocumentCreated)(ICoreWebView2*, LPCWSTR id);
        // The result comes as JSON text through the handler, which can be null when nobody needs
        // it.
        HRESULT(STDMETHODCALLTYPE* ExecuteScript)(ICoreWebView2*, LPCWSTR script, void* handler);
        HRESULT(STDMETHODCALLTYPE* CapturePreview)(ICoreWebView2*, INT32 format, IStream*, void* handler);
        HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2*);
        // Takes a complete JSON text and fails if it does not parse. The page receives the parsed
        // value, not the text.
        HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2*, LPCWSTR);
        // Delivers the text as it is: {"a":1} reaches the page as a string of 7 characters,
        // whereas PostWebMessageAsJson would turn it into an object.
        HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(ICoreWebView2*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
        (ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)
        (ICoreWebView2*, LPCWSTR method, LPCWSTR params, void* handler);
        HRESULT(STDMETHODCALLTYPE* get_BrowserProcessId)(ICoreWebView2*, UINT32*);
        HRESULT(STDMETHODCALLTYPE* get_CanGoBack)(ICoreWebView2*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_CanGoForward)(ICoreWebView2*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* GoBack)(ICoreWebView2*);
        HRESULT(STDMETHODCALLTYPE* GoForward)(ICoreWebView2*);
        HRESULT(STDMETHODCALLTYPE* GetDevToolsProtocolEventReceiver)
        (ICoreWebView2*, LPCWSTR, void** receiver);
        HRESULT(STDMETHODCALLTYPE* Stop)(ICoreWebView2*);
        HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
        (ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* add_DocumentTitleChanged)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_DocumentTitleChanged)(ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* get_DocumentTitle)(ICoreWebView2*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* AddHostObjectToScript)(ICoreWebView2*, LPCWSTR, VARIANT*);
        HRESULT(STDMETHODCALLTYPE* RemoveHostObjectFromScript)(ICoreWebView2*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* OpenDevToolsWindow)(ICoreWebView2*);
        HRESULT(STDMETHODCALLTYPE* add_ContainsFullScreenElementChanged)
        (ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_ContainsFullScreenElementChanged)
        (ICoreWebView2*, EventRegistrationToken);
        HRESULT(STDMETHODCALLTYPE* get_ContainsFullScreenElement)(ICoreWebView2*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
        (ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(ICoreWebView2*, EventRegistrationToken);
        // The URI may contain wildcards, and several filters add up.
        // RemoveWebResourceRequestedFilter takes back one filter and needs the same URI and
        // context.
        HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)
        (ICoreWebView2*, LPCWSTR uri, WebResourceContext);
        HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)
        (ICoreWebView2*, LPCWSTR uri, WebResourceContext);
        HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)(ICoreWebView2*, void*, EventRegistrationToken*);
        HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(ICoreWebView2*, EventRegistrationToken);
    };
    static constexpr GUID iid = {
        0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
    const Vtbl* lpVtbl;
};
// Events take two slots each, one to add and one to remove, so the distance between checks counts
// them: from slot 7 to slot 25 there are nine events.
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, get_Settings, 3);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, Navigate, 5);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, add_NavigationStarting, 7);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, add_ProcessFailed, 25);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, AddScriptToExecuteOnDocumentCreated, 27);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, Reload, 31);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, PostWebMessageAsJson, 32);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, PostWebMessageAsString, 33);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, add_WebMessageReceived, 34);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, get_CanGoBack, 38);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, add_NewWindowRequested, 44);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, add_WebResourceRequested, 55);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, AddWebResourceRequestedFilter, 57);
KORVID_WV2_SLOT(ICoreWebView2::Vtbl, remove_WindowCloseRequested, 60);
KORVID_WV2_TOTAL(ICoreWebView2::Vtbl, 61);

// Mirrors ICoreWebView2_13 (derives from ICoreWebView2_12 ... _2, ICoreWebView2). Only get_Profile is
// called; the 44 slots of versions 2 to 12 in between are reserved.
struct ICoreWebView2_13 {
    struct Vtbl {
        // The complete first version, slots 0 to 60.
        ICoreWebView2::Vtbl core;
        // Pointer-sized entries keep the distance to get_Profile without declaring the methods. To
        // call one of them, its version has to be taken out of the array with typed members, and
        // the length reduced by the same number of slots.
        void* versions_2_to_12[44]; // _2: 7, _3: 5, _4: 4, _5: 2, _6: 1, _7: 1, _8: 7, _9: 9, _10: 2, _11: 3,
                                    // _12: 3
        HRESULT(STDMETHODCALLTYPE* get_Profile)(ICoreWebView2_13*, ICoreWebView2Profile**);
    };
    // A runtime without this version refuses the query, and then there is no profile on which to
    // set a colour scheme.
    static constexpr GUID iid = {
        0xF75F09A8, 0x667E, 0x4983, {0x88, 0xD6, 0xC8, 0x77, 0x3F, 0x31, 0x5E, 0x84}};
    const Vtbl* lpVtbl;
};
// Ties the counts noted per version to the sum of 44. The array length itself is covered by the
// slot check that follows: 61 + 44 = 105.
static_assert(7 + 5 + 4 + 2 + 1 + 1 + 7 + 9 + 2 + 3 + 3 == 44);
KORVID_WV2_SLOT(ICoreWebView2_13::Vtbl, get_Profile, 105);
KORVID_WV2_TOTAL(ICoreWebView2_13::Vtbl, 106);

// Mirrors ICoreWebView2Profile.
struct ICoreWebView2Profile {
    // Web views that use the same profile share this state, so a setter called for one of them
    // reaches the others too.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_ProfileName)(ICoreWebView2Profile*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* get_IsInPrivateModeEnabled)(ICoreWebView2Profile*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_ProfilePath)(ICoreWebView2Profile*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* get_DefaultDownloadFolderPath)(ICoreWebView2Profile*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* put_DefaultDownloadFolderPath)(ICoreWebView2Profile*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* get_PreferredColorScheme)(ICoreWebView2Profile*, PreferredColorScheme*);
        // Sets what pages see in the prefers-color-scheme media query, and also the look of the
        // engine's own menus and dialogs.
        HRESULT(STDMETHODCALLTYPE* put_PreferredColorScheme)(ICoreWebView2Profile*, PreferredColorScheme);
    };
    static constexpr GUID iid = {
        0x79110AD3, 0xCD5D, 0x4373, {0x8B, 0xC3, 0xC6, 0x06, 0x58, 0xF1, 0x7A, 0x5F}};
    const Vtbl* lpVtbl;
};
// Seven methods after IUnknown give 3 + 7 = 10 slots, and this setter is the last.
KORVID_WV2_SLOT(ICoreWebView2Profile::Vtbl, put_PreferredColorScheme, 9);
KORVID_WV2_TOTAL(ICoreWebView2Profile::Vtbl, 10);

// ---- Settings chain: each version derives from the previous one ---------------------------------------

// Mirrors ICoreWebView2Settings.
struct ICoreWebView2Settings {
    // Nine get/put pairs follow IUnknown, so getters have odd slots and setters even ones. Counted
    // from 0, pair n has its setter at 4 + 2n: IsZoomControlEnabled is pair 7 and sits at 18.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings*, BOOL*);
        // A changed setting applies from the next top-level navigation on, not to the document
        // already loaded, so settings belong before the first Navigate.
        HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings*, BOOL*);
        // Messages depend on this in both directions: with FALSE the page cannot post to the host,
        // and the PostWebMessage calls fail.
        HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(ICoreWebView2Settings*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings*, BOOL*);
        // Governs the ways open to the user, that is the context menu entry and the keyboard
        // shortcuts.
        HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings*, BOOL*);
        // Affects only zooming by the user with keys or the mouse wheel; put_ZoomFactor on the
        // controller works either way.
        HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings*, BOOL);
    };
    static constexpr GUID iid = {
        0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2Settings::Vtbl, put_IsScriptEnabled, 4);
KORVID_WV2_SLOT(ICoreWebView2Settings::Vtbl, put_IsStatusBarEnabled, 10);
KORVID_WV2_SLOT(ICoreWebView2Settings::Vtbl, put_AreDevToolsEnabled, 12);
KORVID_WV2_SLOT(ICoreWebView2Settings::Vtbl, put_AreDefaultContextMenusEnabled, 14);
KORVID_WV2_SLOT(ICoreWebView2Settings::Vtbl, put_IsZoomControlEnabled, 18);
KORVID_WV2_TOTAL(ICoreWebView2Settings::Vtbl, 21);

// Mirrors ICoreWebView2Settings2 (UserAgent).
struct ICoreWebView2Settings2 {
    struct Vtbl {
        // Each later version embeds the one before it, so the tables grow from 21 slots to 23, 25,
        // 29, 31, 33 and, in version 9, 39. An entry changed here shifts all that follow, and
        // their checks stop the build.
        ICoreWebView2Settings::Vtbl settings;
        HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings2*, LPWSTR*);
        // Replaces the whole string. To append to the engine's own user agent, read it first and
        // write back the joined text.
        HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings2*, LPCWSTR);
    };
    static constexpr GUID iid = {
        0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2Settings2::Vtbl, put_UserAgent, 22);
KORVID_WV2_TOTAL(ICoreWebView2Settings2::Vtbl, 23);

// Mirrors ICoreWebView2Settings3 (AreBrowserAcceleratorKeysEnabled).
struct ICoreWebView2Settings3 {
    struct Vtbl {
        ICoreWebView2Settings2::Vtbl settings2;
        HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings3*, BOOL*);
        // FALSE switches off browser shortcuts such as find, print and reload, while editing keys
        // such as copy and paste keep working.
        HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings3*, BOOL);
    };
    static constexpr GUID iid = {
        0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_TOTAL(ICoreWebView2Settings3::Vtbl, 25);

// Mirrors ICoreWebView2Settings4 (IsPasswordAutosaveEnabled, IsGeneralAutofillEnabled).
struct ICoreWebView2Settings4 {
    struct Vtbl {
        ICoreWebView2Settings3::Vtbl settings3;
        HRESULT(STDMETHODCALLTYPE* get_IsPasswordAutosaveEnabled)(ICoreWebView2Settings4*, BOOL*);
        // Independent of the general autofill below, and with another default: password saving
        // starts off, general autofill starts on.
        HRESULT(STDMETHODCALLTYPE* put_IsPasswordAutosaveEnabled)(ICoreWebView2Settings4*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_IsGeneralAutofillEnabled)(ICoreWebView2Settings4*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(ICoreWebView2Settings4*, BOOL);
    };
    static constexpr GUID iid = {
        0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
    const Vtbl* lpVtbl;
};
// Two pairs on top of version 3 give 25 + 4 = 29 slots.
KORVID_WV2_SLOT(ICoreWebView2Settings4::Vtbl, put_IsGeneralAutofillEnabled, 28);
KORVID_WV2_TOTAL(ICoreWebView2Settings4::Vtbl, 29);

// Mirrors ICoreWebView2Settings5 (IsPinchZoomEnabled).
struct ICoreWebView2Settings5 {
    struct Vtbl {
        ICoreWebView2Settings4::Vtbl settings4;
        HRESULT(STDMETHODCALLTYPE* get_IsPinchZoomEnabled)(ICoreWebView2Settings5*, BOOL*);
        // Pinching scales the view without a new layout and is not covered by
        // IsZoomControlEnabled, so a host that wants no user zoom at all has to turn off both.
        HRESULT(STDMETHODCALLTYPE* put_IsPinchZoomEnabled)(ICoreWebView2Settings5*, BOOL);
    };
    static constexpr GUID iid = {
        0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2Settings5::Vtbl, put_IsPinchZoomEnabled, 30);
KORVID_WV2_TOTAL(ICoreWebView2Settings5::Vtbl, 31);

// Mirrors ICoreWebView2Settings6 (IsSwipeNavigationEnabled).
struct ICoreWebView2Settings6 {
    struct Vtbl {
        ICoreWebView2Settings5::Vtbl settings5;
        HRESULT(STDMETHODCALLTYPE* get_IsSwipeNavigationEnabled)(ICoreWebView2Settings6*, BOOL*);
        // Concerns the horizontal swipe that goes back or forward in the history on touch devices.
        HRESULT(STDMETHODCALLTYPE* put_IsSwipeNavigationEnabled)(ICoreWebView2Settings6*, BOOL);
    };
    static constexpr GUID iid = {
        0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2Settings6::Vtbl, put_IsSwipeNavigationEnabled, 32);
KORVID_WV2_TOTAL(ICoreWebView2Settings6::Vtbl, 33);

// Mirrors ICoreWebView2Settings9 (derives from Settings8 and Settings7; IsNonClientRegionSupportEnabled).
struct ICoreWebView2Settings9 {
    struct Vtbl {
        // The members of versions 7 and 8 are listed in place instead of in structs of their own,
        // which gives 33 + 2 + 2 + 2 = 39. They can take a version 9 pointer because one object
        // pointer serves the whole chain.
        ICoreWebView2Settings6::Vtbl settings6;
        // ICoreWebView2Settings7
        HRESULT(STDMETHODCALLTYPE* get_HiddenPdfToolbarItems)(ICoreWebView2Settings9*, PdfToolbarItems*);
        HRESULT(STDMETHODCALLTYPE* put_HiddenPdfToolbarItems)(ICoreWebView2Settings9*, PdfToolbarItems);
        // ICoreWebView2Settings8
        HRESULT(STDMETHODCALLTYPE* get_IsReputationCheckingRequired)(ICoreWebView2Settings9*, BOOL*);
        // Controls the SmartScreen check. Web views on the same user data folder share it, so it
        // stays on while one of them requires it.
        HRESULT(STDMETHODCALLTYPE* put_IsReputationCheckingRequired)(ICoreWebView2Settings9*, BOOL);
        // ICoreWebView2Settings9
        HRESULT(STDMETHODCALLTYPE* get_IsNonClientRegionSupportEnabled)(ICoreWebView2Settings9*, BOOL*);
        // Lets a page mark areas with the CSS property app-region as draggable like a title bar,
        // which helps in a window without decorations.
        HRESULT(STDMETHODCALLTYPE* put_IsNonClientRegionSupportEnabled)(ICoreWebView2Settings9*, BOOL);
    };
    static constexpr GUID iid = {
        0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2Settings9::Vtbl, get_HiddenPdfToolbarItems, 33);
KORVID_WV2_SLOT(ICoreWebView2Settings9::Vtbl, put_IsNonClientRegionSupportEnabled, 38);
KORVID_WV2_TOTAL(ICoreWebView2Settings9::Vtbl, 39);

// ---- Event arguments ---------------------------------------------------------------------------------

// Mirrors ICoreWebView2NavigationStartingEventArgs.
struct ICoreWebView2NavigationStartingEventArgs {
    // This interface offers no deferral, so the decision to cancel has to be made before Invoke
    // returns.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(ICoreWebView2NavigationStartingEventArgs*, BOOL*);
        // A redirect raises the event again with the new address and the same navigation id, so
        // each step can be judged separately.
        HRESULT(STDMETHODCALLTYPE* get_IsRedirected)(ICoreWebView2NavigationStartingEventArgs*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_RequestHeaders)
        (ICoreWebView2NavigationStartingEventArgs*, ICoreWebView2HttpRequestHeaders**);
        HRESULT(STDMETHODCALLTYPE* get_Cancel)(ICoreWebView2NavigationStartingEventArgs*, BOOL*);
        // TRUE stops the navigation; if the setter is not called, it goes ahead.
        HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ICoreWebView2NavigationStartingEventArgs*, UINT64*);
    };
    static constexpr GUID iid = {
        0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2NavigationStartingEventArgs::Vtbl, get_Uri, 3);
KORVID_WV2_SLOT(ICoreWebView2NavigationStartingEventArgs::Vtbl, put_Cancel, 8);
KORVID_WV2_TOTAL(ICoreWebView2NavigationStartingEventArgs::Vtbl, 10);

// Mirrors ICoreWebView2NewWindowRequestedEventArgs. Each setter comes before its getter here.
struct ICoreWebView2NewWindowRequestedEventArgs {
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR*);
        // The web view given here becomes the content of the requested window, and it has to come
        // from the same environment as the one that asked.
        HRESULT(STDMETHODCALLTYPE* put_NewWindow)(ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2*);
        HRESULT(STDMETHODCALLTYPE* get_NewWindow)(ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2**);
        // TRUE without a call to put_NewWindow means that no window opens at all, for instance
        // when the host sends the address elsewhere.
        HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL);
        HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL*);
        // Lets the answer come after Invoke has returned. The script that asked for the window
        // waits until the deferral is completed, so a deferral taken must be completed on every
        // path.
        HRESULT(STDMETHODCALLTYPE* GetDeferral)
        (ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2Deferral**);
        HRESULT(STDMETHODCALLTYPE* get_WindowFeatures)
        (ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2WindowFeatures**);
    };
    static constexpr GUID iid = {
        0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs::Vtbl, get_Uri, 3);
// Also confirms the setter-first order: with the getter in front, put_Handled would be in slot 7.
KORVID_WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs::Vtbl, put_Handled, 6);
KORVID_WV2_SLOT(ICoreWebView2NewWindowRequestedEventArgs::Vtbl, get_WindowFeatures, 10);
KORVID_WV2_TOTAL(ICoreWebView2NewWindowRequestedEventArgs::Vtbl, 11);

// Mirrors ICoreWebView2WindowFeatures.
struct ICoreWebView2WindowFeatures {
    // The numbers mean something only if the page asked for them: test get_HasSize before using
    // width and height, and get_HasPosition before left and top.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_HasPosition)(ICoreWebView2WindowFeatures*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_HasSize)(ICoreWebView2WindowFeatures*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_Left)(ICoreWebView2WindowFeatures*, UINT32*);
        HRESULT(STDMETHODCALLTYPE* get_Top)(ICoreWebView2WindowFeatures*, UINT32*);
        // Height comes before width. Both have the same type, so swapping the members would
        // compile and silently exchange the values; the check on slot 8 for get_Width catches it.
        HRESULT(STDMETHODCALLTYPE* get_Height)(ICoreWebView2WindowFeatures*, UINT32*);
        HRESULT(STDMETHODCALLTYPE* get_Width)(ICoreWebView2WindowFeatures*, UINT32*);
        HRESULT(STDMETHODCALLTYPE* get_ShouldDisplayMenuBar)(ICoreWebView2WindowFeatures*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_ShouldDisplayStatus)(ICoreWebView2WindowFeatures*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_ShouldDisplayToolbar)(ICoreWebView2WindowFeatures*, BOOL*);
        HRESULT(STDMETHODCALLTYPE* get_ShouldDisplayScrollBars)(ICoreWebView2WindowFeatures*, BOOL*);
    };
    static constexpr GUID iid = {
        0x5EAF559F, 0xB46E, 0x4397, {0x88, 0x60, 0xE4, 0x22, 0xF2, 0x87, 0xFF, 0x1E}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2WindowFeatures::Vtbl, get_Width, 8);
KORVID_WV2_TOTAL(ICoreWebView2WindowFeatures::Vtbl, 13);

// Mirrors ICoreWebView2WebMessageReceivedEventArgs.
struct ICoreWebView2WebMessageReceivedEventArgs {
    struct Vtbl {
        UnknownVtbl unknown;
        // The address of the document that posted the message. It can differ from one message to
        // the next, so a check belongs with each message and not once at the start.
        HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR*);
        // Works for whatever value was posted: the string hi comes back as "hi" with its quotes,
        // an object as its JSON text.
        HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR*);
        // Fails if the page posted something other than a string, so a failure here can be an
        // ordinary outcome.
        HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)
        (ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR*);
    };
    static constexpr GUID iid = {
        0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2WebMessageReceivedEventArgs::Vtbl, get_WebMessageAsJson, 4);
KORVID_WV2_TOTAL(ICoreWebView2WebMessageReceivedEventArgs::Vtbl, 6);

// Mirrors ICoreWebView2WebResourceRequestedEventArgs.
struct ICoreWebView2WebResourceRequestedEventArgs {
    // If no response is set, the engine carries on with the request as usual; setting one answers
    // it without the network.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_Request)
        (ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceRequest**);
        HRESULT(STDMETHODCALLTYPE* get_Response)
        (ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceResponse**);
        HRESULT(STDMETHODCALLTYPE* put_Response)
        (ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceResponse*);
        // Keeps the request pending after Invoke has returned, so that the response can be set
        // later. The request does not finish until the deferral is completed.
        HRESULT(STDMETHODCALLTYPE* GetDeferral)
        (ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2Deferral**);
        HRESULT(STDMETHODCALLTYPE* get_ResourceContext)
        (ICoreWebView2WebResourceRequestedEventArgs*, WebResourceContext*);
    };
    static constexpr GUID iid = {
        0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
    const Vtbl* lpVtbl;
};
// Five methods after IUnknown give 8 slots, with put_Response as the third of them.
KORVID_WV2_SLOT(ICoreWebView2WebResourceRequestedEventArgs::Vtbl, put_Response, 5);
KORVID_WV2_TOTAL(ICoreWebView2WebResourceRequestedEventArgs::Vtbl, 8);

// Mirrors ICoreWebView2WebResourceRequest.
struct ICoreWebView2WebResourceRequest {
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2WebResourceRequest*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* put_Uri)(ICoreWebView2WebResourceRequest*, LPCWSTR);
        HRESULT(STDMETHODCALLTYPE* get_Method)(ICoreWebView2WebResourceRequest*, LPWSTR*);
        HRESULT(STDMETHODCALLTYPE* put_Method)(ICoreWebView2WebResourceRequest*, LPCWSTR);
        // Can be null for a request without a body, such as a GET. A stream that is returned
        // carries a reference to release.
        HRESULT(STDMETHODCALLTYPE* get_Content)(ICoreWebView2WebResourceRequest*, IStream**);
        HRESULT(STDMETHODCALLTYPE* put_Content)(ICoreWebView2WebResourceRequest*, IStream*);
        HRESULT(STDMETHODCALLTYPE* get_Headers)
        (ICoreWebView2WebResourceRequest*, ICoreWebView2HttpRequestHeaders**);
    };
    static constexpr GUID iid = {
        0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2WebResourceRequest::Vtbl, get_Uri, 3);
KORVID_WV2_TOTAL(ICoreWebView2WebResourceRequest::Vtbl, 10);

// Mirrors ICoreWebView2ProcessFailedEventArgs (see the note at its handler above).
struct ICoreWebView2ProcessFailedEventArgs {
    // The value comes back through a 32-bit out parameter and may lie outside the three kinds
    // named above, so a receiver needs a branch for the others.
    struct Vtbl {
        UnknownVtbl unknown;
        HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)
        (ICoreWebView2ProcessFailedEventArgs*, ProcessFailedKind*);
    };
    static constexpr GUID iid = {
        0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
    const Vtbl* lpVtbl;
};
KORVID_WV2_SLOT(ICoreWebView2ProcessFailedEventArgs::Vtbl, get_ProcessFailedKind, 3);
KORVID_WV2_TOTAL(ICoreWebView2ProcessFailedEventArgs::Vtbl, 4);

#undef KORVID_WV2_SLOT
#undef KORVID_WV2_TOTAL

} // namespace korvid::shell::win32::wv2
