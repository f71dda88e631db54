// Checks the engine's declarations against the slot numbers of the ABI table. The compiler (GCC, Itanium
// C++ ABI, also for mingw) encodes a pointer to a virtual member function as 1 + its byte offset in the
// vtable, which turns each declaration's position into a number we can compare.
#include "abi.h"

#include <cstdio>
#include <cstring>

using namespace engine;

namespace {

// Returns the zero-based vtable slot of a virtual member function, or -1 when the pointer doesn't
// describe a plain virtual one. Every wanted number in slot_checks is 3 or more, so -1 can't match
// and a method declared without virtual is reported as a failure.
template <class M>
long slot_of(M member) {
    // A member function pointer is two words here: the encoded function, then the adjustment to
    // this. The copy below takes 16 bytes, which fits pointers of 8 bytes.
    static_assert(sizeof(M) == 2 * sizeof(void*));
    long long raw[2];
    std::memcpy(raw, &member, sizeof raw);
    // An odd first word marks a virtual function, since it holds the byte offset plus 1. For slot
    // 3 the offset is 24, the word is 25, and (25 - 1) / 8 gives 3 again. A nonzero adjustment
    // would make the offset count in another subobject's vtable, so that case gives -1 too.
    return raw[1] == 0 && (raw[0] & 1) ? long((raw[0] - 1) / long(sizeof(void*))) : -1;
}

// Mismatches counted by expect; slot_checks turns the total into its result.
int g_failed = 0;

// Reports a mismatch and carries on, so one run lists them all. A missing or extra declaration
// shifts every later slot of its interface, so the first failure printed for an interface is the
// one nearest the mistake.
void expect(long got, long want, const char* name) {
    if (got != want) {
        std::printf("FAILED: %s is in slot %ld, the table says %ld\n", name, got, want);
        ++g_failed;
    }
}

} // namespace

// A macro because the printed name is made from the arguments' own spelling. The method must not
// be overloaded, or the type of its address can't be deduced.
#define SLOT(iface, method, n) expect(slot_of(&iface::method), n, #iface "::" #method)

// Slots 0 to 2 belong to IUnknown's three methods, so an interface's own methods start at 3.
// Checking a late slot also covers the number of declarations before it, but not the order of
// unlisted neighbours.
int slot_checks() {
    SLOT(EnvironmentOptions, get_AdditionalBrowserArguments, 3);
    SLOT(EnvironmentOptions, get_Language, 5);
    SLOT(EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7);
    SLOT(EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10);
    // The numbering starts again at 3 for each later options version: these extend IUnknown
    // directly, not the version before.
    SLOT(EnvironmentOptions2, put_ExclusiveUserDataFolderAccess, 4);
    SLOT(EnvironmentOptions3, put_IsCustomCrashReportingEnabled, 4);
    SLOT(EnvironmentOptions4, SetCustomSchemeRegistrations, 4);
    SLOT(EnvironmentOptions5, put_EnableTrackingPrevention, 4);
    SLOT(EnvironmentOptions6, put_AreBrowserExtensionsEnabled, 4);
    SLOT(EnvironmentOptions7, get_ChannelSearchKind, 3);
    SLOT(EnvironmentOptions7, put_ReleaseChannels, 6);
    SLOT(EnvironmentOptions8, put_ScrollBarStyle, 4);
    SLOT(EnvironmentCompletedHandler, Invoke, 3);
    SLOT(ControllerCompletedHandler, Invoke, 3);
    SLOT(Environment, CreateCoreWebView2Controller, 3);
    SLOT(Environment, CreateWebResourceResponse, 4);
    SLOT(Environment, remove_NewBrowserVersionAvailable, 7);
    // Unlike the options, Controller4 is one continuous table, so a method left out early moves
    // everything up to slot 37.
    SLOT(Controller4, put_IsVisible, 4);
    SLOT(Controller4, put_Bounds, 6);
    SLOT(Controller4, SetBoundsAndZoomFactor, 11);
    SLOT(Controller4, MoveFocus, 12);
    SLOT(Controller4, remove_AcceleratorKeyPressed, 20);
    SLOT(Controller4, put_ParentWindow, 22);
    SLOT(Controller4, Close, 24);
    SLOT(Controller4, get_CoreWebView2, 25);
    SLOT(Controller4, put_DefaultBackgroundColor, 27);
    SLOT(Controller4, put_BoundsMode, 35);
    SLOT(Controller4, get_AllowExternalDrop, 36);
    SLOT(Controller4, put_AllowExternalDrop, 37);
    SLOT(WebView_13, get_Settings, 3);
    SLOT(WebView_13, Navigate, 5);
    SLOT(WebView_13, add_NavigationStarting, 7);
    SLOT(WebView_13, add_ProcessFailed, 25);
    SLOT(WebView_13, remove_ProcessFailed, 26);
    SLOT(WebView_13, AddScriptToExecuteOnDocumentCreated, 27);
    SLOT(WebView_13, ExecuteScript, 29);
    SLOT(WebView_13, Reload, 31);
    SLOT(WebView_13, PostWebMessageAsJson, 32);
    SLOT(WebView_13, PostWebMessageAsString, 33);
    SLOT(WebView_13, add_WebMessageReceived, 34);
    SLOT(WebView_13, get_CanGoForward, 39);
    SLOT(WebView_13, add_NewWindowRequested, 44);
    SLOT(WebView_13, get_DocumentTitle, 48);
    SLOT(WebView_13, OpenDevToolsWindow, 51);
    SLOT(WebView_13, add_WebResourceRequested, 55);
    SLOT(WebView_13, AddWebResourceRequestedFilter, 57);
    SLOT(WebView_13, remove_WindowCloseRequested, 60);
    SLOT(WebView_13, get_Environment, 67);
    SLOT(WebView_13, ClearVirtualHostNameToFolderMapping, 72);
    SLOT(WebView_13, remove_DownloadStarting, 76);
    SLOT(WebView_13, remove_ClientCertificateRequested, 78);
    SLOT(WebView_13, OpenTaskManagerWindow, 79);
    SLOT(WebView_13, PrintToPdf, 80);
    SLOT(WebView_13, get_IsDocumentPlayingAudio, 87);
    SLOT(WebView_13, put_DefaultDownloadDialogMargin, 96);
    SLOT(WebView_13, remove_BasicAuthenticationRequested, 98);
    SLOT(WebView_13, remove_ContextMenuRequested, 101);
    SLOT(WebView_13, get_StatusBarText, 104);
    SLOT(WebView_13, get_Profile, 105);
    // Getters and setters alternate from slot 3, so each setter listed for Settings9 has an even
    // number.
    SLOT(Settings9, put_IsScriptEnabled, 4);
    SLOT(Settings9, put_IsStatusBarEnabled, 10);
    SLOT(Settings9, put_AreDevToolsEnabled, 12);
    SLOT(Settings9, put_AreDefaultContextMenusEnabled, 14);
    SLOT(Settings9, put_IsZoomControlEnabled, 18);
    SLOT(Settings9, put_IsBuiltInErrorPageEnabled, 20);
    SLOT(Settings9, put_UserAgent, 22);
    SLOT(Settings9, put_AreBrowserAcceleratorKeysEnabled, 24);
    SLOT(Settings9, put_IsGeneralAutofillEnabled, 28);
    SLOT(Settings9, put_IsPinchZoomEnabled, 30);
    SLOT(Settings9, put_IsSwipeNavigationEnabled, 32);
    SLOT(Settings9, put_HiddenPdfToolbarItems, 34);
    SLOT(Settings9, put_IsReputationCheckingRequired, 36);
    SLOT(Settings9, put_IsNonClientRegionSupportEnabled, 38);
    SLOT(Profile, put_PreferredColorScheme, 9);
    SLOT(NavigationStartingEventArgs, put_Cancel, 8);
    SLOT(NavigationStartingEventArgs, get_NavigationId, 9);
    // These two pairs have the setter before the getter, the reverse of the usual order.
    SLOT(NewWindowRequestedEventArgs, put_NewWindow, 4);
    SLOT(NewWindowRequestedEventArgs, get_NewWindow, 5);
    SLOT(NewWindowRequestedEventArgs, put_Handled, 6);
    SLOT(NewWindowRequestedEventArgs, get_Handled, 7);
    SLOT(NewWindowRequestedEventArgs, get_WindowFeatures, 10);
    SLOT(WindowFeatures, get_ShouldDisplayScrollBars, 12);
    SLOT(WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5);
    SLOT(WebResourceRequestedEventArgs, put_Response, 5);
    SLOT(WebResourceRequestedEventArgs, get_ResourceContext, 7);
    SLOT(WebResourceRequest, get_Headers, 9);
    SLOT(WebResourceResponse, put_ReasonPhrase, 9);
    // The two header collections have different tables, so GetIterator sits at 8 for requests and
    // 7 for responses.
    SLOT(HttpRequestHeaders, GetIterator, 8);
    SLOT(HttpResponseHeaders, GetIterator, 7);
    SLOT(HttpHeadersIterator, MoveNext, 5);
    SLOT(Deferral, Complete, 3);
    SLOT(AddScriptCompletedHandler, Invoke, 3);
    SLOT(NavigationStartingEventHandler, Invoke, 3);
    SLOT(NewWindowRequestedEventHandler, Invoke, 3);
    SLOT(WebMessageReceivedEventHandler, Invoke, 3);
    SLOT(WebResourceRequestedEventHandler, Invoke, 3);
    SLOT(ProcessFailedEventHandler, Invoke, 3);
    SLOT(ProcessFailedEventArgs, get_ProcessFailedKind, 3);
    std::printf("slot checks: %d failed\n", g_failed);
    return g_failed == 0 ? 0 : 1;
}
