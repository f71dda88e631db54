// The test engine's own declarations of the WebView2 COM interfaces, transcribed from the ABI table
// (webview2-abi.md) independently of the shell's: a slip on either side then shows up as a failing test.
// Slot numbers in the comments are absolute (IUnknown's three slots included); slots_test.cpp checks
// every declared slot against them through the compiler's member-pointer encoding.
//
// Methods the shell has no business calling are declared without parameters (UNUSED_SLOT). On x64 the
// caller owns the argument area, so such a stub is safe to call with any arguments; it only has to keep
// its slot and log the call.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <cstdint>

namespace engine {

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" so that IIDs are written exactly as the table gives them.
[[nodiscard]] constexpr unsigned hex_digit(char c) {
    // Constant evaluation cannot execute a throw, so a bad character in a constexpr IID stops the
    // build; in a run-time call it would throw a string literal instead. Both letter cases map to
    // the same value: 'C' gives 'C' - 'A' + 10 = 12, and so does 'c'.
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                  : throw "bad hex digit";
}
// Reads exactly the given number of characters, most significant first, without looking for a
// terminator or separator, so the caller must pass a range that lies inside the string. The result
// is 64 bits wide, which holds up to 16 digits; iid() asks for 8, 4 or 2.
[[nodiscard]] constexpr unsigned long long hex_field(const char* s, int digits) {
    unsigned long long v = 0;
    for (int i = 0; i < digits; ++i) {
        // Shifts the earlier digits up one hex place before adding the new one: "1A" goes 0, 1,
        // then 1 * 16 + 10 = 26. A misplaced dash ends up in hex_digit and is rejected there.
        v = v * 16 + hex_digit(s[i]);
    }
    return v;
}
// The parameter is a reference to an array of 37 characters, 36 of text plus the terminator, so a
// literal with a digit missing or added does not match and fails to compile. The IID constants are
// constexpr, so the whole parse happens at compile time.
[[nodiscard]] constexpr GUID iid(const char (&s)[37]) {
    // Groups of 8-4-4-4-12 digits put the dashes at indexes 8, 13, 18 and 23. The other 32
    // positions are checked as hex_field reads them, so together the two checks cover the full
    // text.
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') {
        throw "bad IID layout";
    }
    GUID g{};
    // The first three groups are numbers, not byte strings: "2FDE08A8" becomes 0x2FDE08A8 and is
    // stored in the machine's byte order. Eight digits are 32 bits, so the narrowing cast loses
    // nothing.
    g.Data1 = static_cast<unsigned long>(hex_field(s, 8));
    // Offset 9 is the character after the first dash, and 14 below is the one after the second.
    g.Data2 = static_cast<unsigned short>(hex_field(s + 9, 4));
    g.Data3 = static_cast<unsigned short>(hex_field(s + 14, 4));
    // From here on the text is taken byte by byte in written order, unlike the numeric fields
    // above. A fourth group of "8C05" gives Data4[0] = 0x8C and Data4[1] = 0x05.
    g.Data4[0] = static_cast<unsigned char>(hex_field(s + 19, 2));
    g.Data4[1] = static_cast<unsigned char>(hex_field(s + 21, 2));
    // The last group starts at index 24 and fills Data4[2] to Data4[7]. The final pass, i = 5,
    // reads characters 34 and 35, the last two before the terminator.
    for (int i = 0; i < 6; ++i) {
        g.Data4[2 + i] = static_cast<unsigned char>(hex_field(s + 24 + 2 * i, 2));
    }
    return g;
}

// Handed out by an add_ method and given back by value to the matching remove_ method. Its size is
// part of the calling convention, because an 8-byte struct travels in a single register on x64;
// that is why the size is asserted below.
struct EventRegistrationToken {
    std::int64_t value;
};
static_assert(sizeof(EventRegistrationToken) == 8);

// Alpha comes first in memory, so opaque red is {255, 255, 0, 0}. The struct is passed by value in
// put_DefaultBackgroundColor, and reordering the fields would swap channels without changing the
// size that the assertion checks.
struct Color { // COREWEBVIEW2_COLOR
    BYTE a, r, g, b;
};
static_assert(sizeof(Color) == 4);

using PreferredColorScheme = std::int32_t; // AUTO 0, LIGHT 1, DARK 2
using ReleaseChannels = std::int32_t;      // STABLE 1, BETA 2, DEV 4, CANARY 8
using ChannelSearchKind = std::int32_t;    // MOST_STABLE 0, LEAST_STABLE 1
using ScrollBarStyle = std::int32_t;       // DEFAULT 0, FLUENT_OVERLAY 1
using WebResourceContext = std::int32_t;   // ALL 0, DOCUMENT 1, ... OTHER 16
using MoveFocusReason = std::int32_t;
using BoundsMode = std::int32_t;
// COREWEBVIEW2_PROCESS_FAILED_KIND: BROWSER_PROCESS_EXITED 0, RENDER_PROCESS_EXITED 1,
// RENDER_PROCESS_UNRESPONSIVE 2, FRAME_RENDER_PROCESS_EXITED 3, UTILITY_PROCESS_EXITED 4,
// SANDBOX_HELPER_PROCESS_EXITED 5, GPU_PROCESS_EXITED 6, PPAPI_PLUGIN_PROCESS_EXITED 7,
// PPAPI_BROKER_PROCESS_EXITED 8, UNKNOWN_PROCESS_EXITED 9
using ProcessFailedKind = std::int32_t;

// Every use adds one vtable slot, in declaration order, so moving a line changes the binary
// interface even though callers still compile. Keep method names distinct within an interface:
// MSVC places overloads of one name next to each other, which would break the numbering.
#define ENGINE_CALL virtual HRESULT STDMETHODCALLTYPE
// The stub is still pure, so an implementing class has to define it before it can be instantiated.
// The macro supplies its own semicolon, which is why uses have none.
#define UNUSED_SLOT(name) ENGINE_CALL name() = 0;
// Takes two slots, add_ first and remove_ second: EVENT_SLOTS(NavigationStarting) at 7 leaves the
// next method at 9. The handler is typed as plain IUnknown so that one macro fits each event; an
// implementer has to query it for the event's own handler interface before it can call Invoke.
#define EVENT_SLOTS(name)                                                                                    \
    ENGINE_CALL add_##name(IUnknown* handler, EventRegistrationToken* token) = 0;                            \
    ENGINE_CALL remove_##name(EventRegistrationToken token) = 0;

// ---- objects the shell implements and the engine calls ----

inline constexpr GUID IID_EnvironmentOptions = iid("2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5");
// The shell supplies these values and the engine reads them through the getters. Strings returned
// through LPWSTR* follow the COM rule for out parameters: the callee allocates them with
// CoTaskMemAlloc and the caller releases them with CoTaskMemFree.
struct EnvironmentOptions : IUnknown {
    ENGINE_CALL get_AdditionalBrowserArguments(LPWSTR* value) = 0;           // 3
    ENGINE_CALL put_AdditionalBrowserArguments(LPCWSTR value) = 0;           // 4
    ENGINE_CALL get_Language(LPWSTR* value) = 0;                             // 5
    ENGINE_CALL put_Language(LPCWSTR value) = 0;                             // 6
    ENGINE_CALL get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;       // 7
    ENGINE_CALL put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;       // 8
    ENGINE_CALL get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0; // 9
    ENGINE_CALL put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;  // 10
};

// Options 2 to 8 each derive from IUnknown directly, not from the previous version.
inline constexpr GUID IID_EnvironmentOptions2 = iid("FF85C98A-1BA7-4A6B-90C8-2B752C89E9E2");
// Since each version starts again from IUnknown, numbering restarts at 3 and no version can be
// reached from another by a cast, only by QueryInterface. A class that implements several of them
// has several IUnknown bases and must return the same one for each query for IID_IUnknown, as COM
// identity requires.
struct EnvironmentOptions2 : IUnknown {
    ENGINE_CALL get_ExclusiveUserDataFolderAccess(BOOL* value) = 0; // 3
    ENGINE_CALL put_ExclusiveUserDataFolderAccess(BOOL value) = 0;  // 4
};
inline constexpr GUID IID_EnvironmentOptions3 = iid("4A5C436E-A9E3-4A2E-89C3-910D3513F5CC");
struct EnvironmentOptions3 : IUnknown {
    ENGINE_CALL get_IsCustomCrashReportingEnabled(BOOL* value) = 0; // 3
    ENGINE_CALL put_IsCustomCrashReportingEnabled(BOOL value) = 0;  // 4
};
inline constexpr GUID IID_EnvironmentOptions4 = iid("AC52D13F-0D38-475A-9DCA-876580D6793E");
// The registration objects are typed as IUnknown here, so code that wants their contents has to
// query them for a more specific interface.
struct EnvironmentOptions4 : IUnknown {
    // Three levels of indirection: the callee stores the address of an array of interface pointers
    // in *registrations and the number of its elements in *count. The setter needs one level less
    // because it passes the array itself.
    ENGINE_CALL GetCustomSchemeRegistrations(UINT32* count, IUnknown*** registrations) = 0; // 3
    ENGINE_CALL SetCustomSchemeRegistrations(UINT32 count, IUnknown** registrations) = 0;   // 4
};
inline constexpr GUID IID_EnvironmentOptions5 = iid("0AE35D64-C47F-4464-814E-259C345D1501");
struct EnvironmentOptions5 : IUnknown {
    ENGINE_CALL get_EnableTrackingPrevention(BOOL* value) = 0; // 3
    ENGINE_CALL put_EnableTrackingPrevention(BOOL value) = 0;  // 4
};
inline constexpr GUID IID_EnvironmentOptions6 = iid("57D29CC3-C84F-42A0-B0E2-EFFBD5E179DE");
struct EnvironmentOptions6 : IUnknown {
    ENGINE_CALL get_AreBrowserExtensionsEnabled(BOOL* value) = 0; // 3
    ENGINE_CALL put_AreBrowserExtensionsEnabled(BOOL value) = 0;  // 4
};
inline constexpr GUID IID_EnvironmentOptions7 = iid("C48D539F-E39F-441C-AE68-1F66E570BDC5");
// Two properties make this the longest of the numbered option interfaces, with slots 3 to 6. Both
// value types are aliases of std::int32_t, so the compiler would accept one in place of the other;
// only the slot order tells them apart.
struct EnvironmentOptions7 : IUnknown {
    ENGINE_CALL get_ChannelSearchKind(ChannelSearchKind* value) = 0; // 3
    ENGINE_CALL put_ChannelSearchKind(ChannelSearchKind value) = 0;  // 4
    // The channel values are powers of two and combine as a mask: STABLE 1 with DEV 4 is 5.
    // ChannelSearchKind above is a plain choice between 0 and 1.
    ENGINE_CALL get_ReleaseChannels(ReleaseChannels* value) = 0;     // 5
    ENGINE_CALL put_ReleaseChannels(ReleaseChannels value) = 0;      // 6
};
inline constexpr GUID IID_EnvironmentOptions8 = iid("7C7ECF51-E918-5CAF-853C-E9A2BCC27775");
struct EnvironmentOptions8 : IUnknown {
    ENGINE_CALL get_ScrollBarStyle(ScrollBarStyle* value) = 0; // 3
    ENGINE_CALL put_ScrollBarStyle(ScrollBarStyle value) = 0;  // 4
};

// The handler interfaces below mention these types only as pointers, so incomplete types are
// enough, and the callbacks can be declared ahead of the objects they receive.
struct Environment;
struct WebResourceResponse;
struct Controller;
struct WebView;
struct NavigationStartingEventArgs;
struct NewWindowRequestedEventArgs;
struct WebMessageReceivedEventArgs;
struct WebResourceRequestedEventArgs;

inline constexpr GUID IID_EnvironmentCompletedHandler = iid("4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D");
// Creation is asynchronous, so its outcome arrives here and not as a return value. error_code has
// to be checked before environment is used. The pointer is an in parameter, so a receiver that
// keeps it after Invoke returns must AddRef it.
struct EnvironmentCompletedHandler : IUnknown {
    ENGINE_CALL Invoke(HRESULT error_code, Environment* environment) = 0; // 3
};
inline constexpr GUID IID_ControllerCompletedHandler = iid("6C4819F3-C9B7-4260-8127-C9F5BDE7F68C");
// Passed to Environment::CreateCoreWebView2Controller. It delivers the base Controller; the later
// versions are obtained from that pointer through QueryInterface.
struct ControllerCompletedHandler : IUnknown {
    ENGINE_CALL Invoke(HRESULT error_code, Controller* controller) = 0; // 3
};
inline constexpr GUID IID_NavigationStartingEventHandler = iid("9ADBE429-F36D-432B-9DDC-F8881FBD76E3");
// The event handlers share this shape: the sender comes as the base WebView, followed by an args
// object specific to the event. Both are borrowed for the duration of the call unless the handler
// takes its own reference.
struct NavigationStartingEventHandler : IUnknown {
    ENGINE_CALL Invoke(WebView* sender, NavigationStartingEventArgs* args) = 0; // 3
};
inline constexpr GUID IID_NewWindowRequestedEventHandler = iid("D4C185FE-C81C-4989-97AF-2D3FA7AB5651");
struct NewWindowRequestedEventHandler : IUnknown {
    ENGINE_CALL Invoke(WebView* sender, NewWindowRequestedEventArgs* args) = 0; // 3
};
inline constexpr GUID IID_WebMessageReceivedEventHandler = iid("57213F19-00E6-49FA-8E07-898EA01ECBD2");
struct WebMessageReceivedEventHandler : IUnknown {
    ENGINE_CALL Invoke(WebView* sender, WebMessageReceivedEventArgs* args) = 0; // 3
};
inline constexpr GUID IID_WebResourceRequestedEventHandler = iid("AB00B74C-15F1-4646-80E8-E76341D25D71");
struct WebResourceRequestedEventHandler : IUnknown {
    ENGINE_CALL Invoke(WebView* sender, WebResourceRequestedEventArgs* args) = 0; // 3
};
// The process-failure event is not in the ABI table: its IIDs and kinds below are our own record of the
// public interface (the shell's declarations carry the same note).
struct ProcessFailedEventArgs;
inline constexpr GUID IID_ProcessFailedEventHandler = iid("79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1");
struct ProcessFailedEventHandler : IUnknown {
    ENGINE_CALL Invoke(WebView* sender, ProcessFailedEventArgs* args) = 0; // 3
};
inline constexpr GUID IID_AddScriptCompletedHandler = iid("B99369F3-9B11-47B5-BC6F-8E7895FCEA17");
// The id is the string that WebView::RemoveScriptToExecuteOnDocumentCreated expects later. It is
// an in parameter, so it must be copied if it is to outlive Invoke.
struct AddScriptCompletedHandler : IUnknown {
    ENGINE_CALL Invoke(HRESULT error_code, LPCWSTR id) = 0; // 3
};

// ---- objects the engine implements ----

inline constexpr GUID IID_Environment = iid("B96D755E-0319-4E92-A296-23436F46A1FC");
// The root of the object graph. A controller is requested here and arrives in
// ControllerCompletedHandler; its get_CoreWebView2 leads to the WebView, and from there
// get_Settings and, on WebView_13, get_Profile lead further.
struct Environment : IUnknown {
    // The returned HRESULT only says whether the request was accepted. The controller itself, or
    // the reason it could not be created, comes through the handler.
    ENGINE_CALL CreateCoreWebView2Controller(HWND parent, ControllerCompletedHandler* handler) = 0; // 3
    // Unlike controller creation this is synchronous and returns the object through an out
    // parameter, with a reference that the caller must release. The result is what
    // WebResourceRequestedEventArgs::put_Response takes.
    ENGINE_CALL CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                          LPCWSTR headers, WebResourceResponse** response) = 0; // 4
    ENGINE_CALL get_BrowserVersionString(LPWSTR* version) = 0;                                  // 5
    EVENT_SLOTS(NewBrowserVersionAvailable)                                                     // 6, 7
};

inline constexpr GUID IID_Controller = iid("4D00C0D1-9434-4EB6-8078-8697A560334F");
inline constexpr GUID IID_Controller2 = iid("C979903E-D4CA-4228-92EB-47EE3FA96EAB");
inline constexpr GUID IID_Controller3 = iid("F9614724-5D2B-41DC-AEF7-73D62B51543B");
inline constexpr GUID IID_Controller4 = iid("97D418D5-A426-4E49-A151-E1A10F327D9E");
// The controller versions form one inheritance chain, in contrast to the environment options. Each
// later vtable begins with the complete earlier one, so an object implementing Controller4 can
// answer all four controller IIDs with the same pointer.
struct Controller : IUnknown {
    ENGINE_CALL get_IsVisible(BOOL* visible) = 0;                     // 3
    ENGINE_CALL put_IsVisible(BOOL visible) = 0;                      // 4
    ENGINE_CALL get_Bounds(RECT* bounds) = 0;                         // 5
    // RECT is 16 bytes and passed by value. The x64 convention passes a struct of that size as a
    // hidden pointer to a copy, unlike Color and EventRegistrationToken, which fit in a register,
    // so the declared type has to match exactly.
    ENGINE_CALL put_Bounds(RECT bounds) = 0;                          // 6
    ENGINE_CALL get_ZoomFactor(double* zoom) = 0;                     // 7
    ENGINE_CALL put_ZoomFactor(double zoom) = 0;                      // 8
    EVENT_SLOTS(ZoomFactorChanged)                                    // 9, 10
    ENGINE_CALL SetBoundsAndZoomFactor(RECT bounds, double zoom) = 0; // 11
    ENGINE_CALL MoveFocus(MoveFocusReason reason) = 0;                // 12
    EVENT_SLOTS(MoveFocusRequested)                                   // 13, 14
    EVENT_SLOTS(GotFocus)                                             // 15, 16
    EVENT_SLOTS(LostFocus)                                            // 17, 18
    EVENT_SLOTS(AcceleratorKeyPressed)                                // 19, 20
    ENGINE_CALL get_ParentWindow(HWND* parent) = 0;                   // 21
    ENGINE_CALL put_ParentWindow(HWND parent) = 0;                    // 22
    ENGINE_CALL NotifyParentWindowPositionChanged() = 0;              // 23
    ENGINE_CALL Close() = 0;                                          // 24
    ENGINE_CALL get_CoreWebView2(WebView** webview) = 0;              // 25
};
// Continues at 26 because Controller ends at 25. A method added to the base would shift every
// later version.
struct Controller2 : Controller {
    ENGINE_CALL get_DefaultBackgroundColor(Color* color) = 0; // 26
    ENGINE_CALL put_DefaultBackgroundColor(Color color) = 0;  // 27
};
// The event in the middle takes two slots, which is why BoundsMode starts at 34 and not at 33.
struct Controller3 : Controller2 {
    ENGINE_CALL get_RasterizationScale(double* scale) = 0;        // 28
    ENGINE_CALL put_RasterizationScale(double scale) = 0;         // 29
    ENGINE_CALL get_ShouldDetectMonitorScaleChanges(BOOL* v) = 0; // 30
    ENGINE_CALL put_ShouldDetectMonitorScaleChanges(BOOL v) = 0;  // 31
    EVENT_SLOTS(RasterizationScaleChanged)                        // 32, 33
    ENGINE_CALL get_BoundsMode(BoundsMode* mode) = 0;             // 34
    ENGINE_CALL put_BoundsMode(BoundsMode mode) = 0;              // 35
};
struct Controller4 : Controller3 {
    ENGINE_CALL get_AllowExternalDrop(BOOL* value) = 0; // 36
    ENGINE_CALL put_AllowExternalDrop(BOOL value) = 0;  // 37
};

inline constexpr GUID IID_Settings = iid("E562E4F0-D7FA-43AC-8D71-C05150499F00");
inline constexpr GUID IID_Settings2 = iid("EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A");
inline constexpr GUID IID_Settings3 = iid("FDB5AB74-AF33-4854-84F0-0A631DEB5EBA");
inline constexpr GUID IID_Settings4 = iid("CB56846C-4168-4D53-B04F-03B6D6796FF2");
inline constexpr GUID IID_Settings5 = iid("183E7052-1D03-43A0-AB99-98E043B66B39");
inline constexpr GUID IID_Settings6 = iid("11CB3ACD-9BC8-43B8-83BF-F40753714F87");
inline constexpr GUID IID_Settings7 = iid("488DC902-35EF-42D2-BC7D-94B65C4BC49C");
inline constexpr GUID IID_Settings8 = iid("9E6B0E8F-86AD-4E81-8147-A9B5EDB68650");
inline constexpr GUID IID_Settings9 = iid("0528A73B-E92D-49F4-927A-E547DDDAA37D");
// Getter first, then setter, both using the 4-byte Win32 BOOL and not C++ bool, whose size would
// differ behind the getter's pointer. The macro is undefined after the settings chain; interfaces
// further down have read-only or setter-first properties that it does not fit.
#define BOOL_PROPERTY(name)                                                                                  \
    ENGINE_CALL get_##name(BOOL* value) = 0;                                                                 \
    ENGINE_CALL put_##name(BOOL value) = 0;
// Nine properties of two slots each fill 3 to 20, so Settings2 begins at 3 + 18 = 21. The order of
// the lines is the only thing that ties a property to its slot.
struct Settings : IUnknown {
    BOOL_PROPERTY(IsScriptEnabled)                // 3, 4
    BOOL_PROPERTY(IsWebMessageEnabled)            // 5, 6
    BOOL_PROPERTY(AreDefaultScriptDialogsEnabled) // 7, 8
    BOOL_PROPERTY(IsStatusBarEnabled)             // 9, 10
    BOOL_PROPERTY(AreDevToolsEnabled)             // 11, 12
    BOOL_PROPERTY(AreDefaultContextMenusEnabled)  // 13, 14
    BOOL_PROPERTY(AreHostObjectsAllowed)          // 15, 16
    BOOL_PROPERTY(IsZoomControlEnabled)           // 17, 18
    BOOL_PROPERTY(IsBuiltInErrorPageEnabled)      // 19, 20
};
// Written out because the getter returns an allocated LPWSTR while the setter takes an LPCWSTR,
// which the BOOL macro cannot express.
struct Settings2 : Settings {
    ENGINE_CALL get_UserAgent(LPWSTR* user_agent) = 0; // 21
    ENGINE_CALL put_UserAgent(LPCWSTR user_agent) = 0; // 22
};
struct Settings3 : Settings2 {
    BOOL_PROPERTY(AreBrowserAcceleratorKeysEnabled) // 23, 24
};
struct Settings4 : Settings3 {
    BOOL_PROPERTY(IsPasswordAutosaveEnabled) // 25, 26
    BOOL_PROPERTY(IsGeneralAutofillEnabled)  // 27, 28
};
struct Settings5 : Settings4 {
    BOOL_PROPERTY(IsPinchZoomEnabled) // 29, 30
};
struct Settings6 : Settings5 {
    BOOL_PROPERTY(IsSwipeNavigationEnabled) // 31, 32
};
// The value crosses the interface as a plain 32-bit integer, without an alias of its own.
struct Settings7 : Settings6 {
    ENGINE_CALL get_HiddenPdfToolbarItems(std::int32_t* items) = 0; // 33
    ENGINE_CALL put_HiddenPdfToolbarItems(std::int32_t items) = 0;  // 34
};
struct Settings8 : Settings7 {
    BOOL_PROPERTY(IsReputationCheckingRequired) // 35, 36
};
// The end of the settings chain. A further version would derive from this one and start at 39.
struct Settings9 : Settings8 {
    BOOL_PROPERTY(IsNonClientRegionSupportEnabled) // 37, 38
};
#undef BOOL_PROPERTY

inline constexpr GUID IID_Profile = iid("79110AD3-CD5D-4373-8BC3-C60658F17A5F");
// Reached through WebView_13::get_Profile. The first three properties have no setter and take one
// slot each, so the getter and setter pairs start at 6.
struct Profile : IUnknown {
    ENGINE_CALL get_ProfileName(LPWSTR* value) = 0;                        // 3
    ENGINE_CALL get_IsInPrivateModeEnabled(BOOL* value) = 0;               // 4
    ENGINE_CALL get_ProfilePath(LPWSTR* value) = 0;                        // 5
    ENGINE_CALL get_DefaultDownloadFolderPath(LPWSTR* value) = 0;          // 6
    ENGINE_CALL put_DefaultDownloadFolderPath(LPCWSTR value) = 0;          // 7
    ENGINE_CALL get_PreferredColorScheme(PreferredColorScheme* value) = 0; // 8
    ENGINE_CALL put_PreferredColorScheme(PreferredColorScheme value) = 0;  // 9
};

inline constexpr GUID IID_WebView = iid("76ECEACB-0462-4D94-AC83-423A6793775E");
inline constexpr GUID IID_WebView_2 = iid("9E8F0CF8-E670-4B5E-B2BC-73E061E3184C");
inline constexpr GUID IID_WebView_3 = iid("A0D6DF20-3B92-416D-AA0C-437A9C727857");
inline constexpr GUID IID_WebView_4 = iid("20D02D59-6DF2-42DC-BD06-F98A694B1302");
inline constexpr GUID IID_WebView_5 = iid("BEDB11B8-D63C-11EB-B8BC-0242AC130003");
inline constexpr GUID IID_WebView_6 = iid("499AADAC-D92C-4589-8A75-111BFC167795");
inline constexpr GUID IID_WebView_7 = iid("79C24D83-09A3-45AE-9418-487F32A58740");
inline constexpr GUID IID_WebView_8 = iid("E9632730-6E1E-43AB-B7B8-7B2C9E62E094");
inline constexpr GUID IID_WebView_9 = iid("4D7B2EAB-9FDC-468D-B998-A9260B5ED651");
inline constexpr GUID IID_WebView_10 = iid("B1690564-6F5A-4983-8E48-31D1143FECDB");
inline constexpr GUID IID_WebView_11 = iid("0BE78E56-C193-4051-B943-23B460C08BDB");
inline constexpr GUID IID_WebView_12 = iid("35D69927-BCFA-4566-9349-6B3E0D154CAC");
inline constexpr GUID IID_WebView_13 = iid("F75F09A8-667E-4983-88D6-C8773F315E84");
// The base of a chain of thirteen versions, each derived from the one before, so any WebView_n
// pointer can be used as a WebView. This part ends at slot 60, and the position of everything in
// the later versions depends on that.
struct WebView : IUnknown {
    // Returns the base Settings; newer settings have to be queried for by their own IIDs.
    ENGINE_CALL get_Settings(Settings** settings) = 0; // 3
    ENGINE_CALL get_Source(LPWSTR* uri) = 0;           // 4
    ENGINE_CALL Navigate(LPCWSTR uri) = 0;             // 5
    ENGINE_CALL NavigateToString(LPCWSTR html) = 0;    // 6
    EVENT_SLOTS(NavigationStarting)                    // 7, 8
    EVENT_SLOTS(ContentLoading)                        // 9, 10
    EVENT_SLOTS(SourceChanged)                         // 11, 12
    EVENT_SLOTS(HistoryChanged)                        // 13, 14
    EVENT_SLOTS(NavigationCompleted)                   // 15, 16
    EVENT_SLOTS(FrameNavigationStarting)               // 17, 18
    EVENT_SLOTS(FrameNavigationCompleted)              // 19, 20
    EVENT_SLOTS(ScriptDialogOpening)                   // 21, 22
    EVENT_SLOTS(PermissionRequested)                   // 23, 24
    EVENT_SLOTS(ProcessFailed)                         // 25, 26
    ENGINE_CALL AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                    AddScriptCompletedHandler* handler) = 0;   // 27
    // Takes the id that AddScriptCompletedHandler::Invoke delivered, so a script cannot be removed
    // before its registration has completed.
    ENGINE_CALL RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;                        // 28
    // The completion handler is typed as IUnknown. All interface pointers have the same size, so
    // the slot and the argument layout hold, but an implementer needs the concrete handler type to
    // report a result.
    ENGINE_CALL ExecuteScript(LPCWSTR script, IUnknown* handler) = 0;                          // 29
    UNUSED_SLOT(CapturePreview)                                                                // 30
    ENGINE_CALL Reload() = 0;                                                                  // 31
    // The argument is JSON text, so a string message needs its own quotes: "hi" with them, not hi.
    // PostWebMessageAsString below takes the bare text.
    ENGINE_CALL PostWebMessageAsJson(LPCWSTR json) = 0;                                        // 32
    ENGINE_CALL PostWebMessageAsString(LPCWSTR text) = 0;                                      // 33
    EVENT_SLOTS(WebMessageReceived)                                                            // 34, 35
    UNUSED_SLOT(CallDevToolsProtocolMethod)                                                    // 36
    ENGINE_CALL get_BrowserProcessId(UINT32* id) = 0;                                          // 37
    ENGINE_CALL get_CanGoBack(BOOL* value) = 0;                                                // 38
    ENGINE_CALL get_CanGoForward(BOOL* value) = 0;                                             // 39
    ENGINE_CALL GoBack() = 0;                                                                  // 40
    ENGINE_CALL GoForward() = 0;                                                               // 41
    UNUSED_SLOT(GetDevToolsProtocolEventReceiver)                                              // 42
    ENGINE_CALL Stop() = 0;                                                                    // 43
    EVENT_SLOTS(NewWindowRequested)                                                            // 44, 45
    EVENT_SLOTS(DocumentTitleChanged)                                                          // 46, 47
    ENGINE_CALL get_DocumentTitle(LPWSTR* title) = 0;                                          // 48
    UNUSED_SLOT(AddHostObjectToScript)                                                         // 49
    UNUSED_SLOT(RemoveHostObjectFromScript)                                                    // 50
    ENGINE_CALL OpenDevToolsWindow() = 0;                                                      // 51
    EVENT_SLOTS(ContainsFullScreenElementChanged)                                              // 52, 53
    ENGINE_CALL get_ContainsFullScreenElement(BOOL* value) = 0;                                // 54
    // Registering a handler is not enough to receive requests: the event is raised only for those
    // that match a filter added through AddWebResourceRequestedFilter.
    EVENT_SLOTS(WebResourceRequested)                                                          // 55, 56
    ENGINE_CALL AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;    // 57
    // Filters are identified by URI pattern and context together, so removal has to repeat the
    // pair that was added.
    ENGINE_CALL RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0; // 58
    EVENT_SLOTS(WindowCloseRequested)                                                          // 59, 60
};
// The first version after the base starts at 61. It also leads back from a web view to the
// environment that created it, at slot 67.
struct WebView_2 : WebView {
    EVENT_SLOTS(WebResourceResponseReceived)                    // 61, 62
    UNUSED_SLOT(NavigateWithWebResourceRequest)                 // 63
    EVENT_SLOTS(DOMContentLoaded)                               // 64, 65
    UNUSED_SLOT(get_CookieManager)                              // 66
    ENGINE_CALL get_Environment(Environment** environment) = 0; // 67
};
// The three stubs hold 68 to 70. Without one of them SetVirtualHostNameToFolderMapping would move
// from 71 to 70, and a caller using 71 would reach the Clear method.
struct WebView_3 : WebView_2 {
    UNUSED_SLOT(TrySuspend)                                                                             // 68
    UNUSED_SLOT(Resume)                                                                                 // 69
    UNUSED_SLOT(get_IsSuspended)                                                                        // 70
    ENGINE_CALL SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder, std::int32_t kind) = 0; // 71
    ENGINE_CALL ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;                                  // 72
};
struct WebView_4 : WebView_3 {
    EVENT_SLOTS(FrameCreated)     // 73, 74
    EVENT_SLOTS(DownloadStarting) // 75, 76
};
struct WebView_5 : WebView_4 {
    EVENT_SLOTS(ClientCertificateRequested) // 77, 78
};
// This version adds a single slot, yet it has to stay in the chain: dropping it would move
// everything from PrintToPdf onward down by one.
struct WebView_6 : WebView_5 {
    UNUSED_SLOT(OpenTaskManagerWindow) // 79
};
struct WebView_7 : WebView_6 {
    UNUSED_SLOT(PrintToPdf) // 80
};
// Two events and three stubs make 2 * 2 + 3 = 7 slots, 81 to 87.
struct WebView_8 : WebView_7 {
    EVENT_SLOTS(IsMutedChanged)                // 81, 82
    UNUSED_SLOT(get_IsMuted)                   // 83
    UNUSED_SLOT(put_IsMuted)                   // 84
    EVENT_SLOTS(IsDocumentPlayingAudioChanged) // 85, 86
    UNUSED_SLOT(get_IsDocumentPlayingAudio)    // 87
};
// One event and seven stubs fill nine slots, 88 to 96.
struct WebView_9 : WebView_8 {
    EVENT_SLOTS(IsDefaultDownloadDialogOpenChanged)       // 88, 89
    UNUSED_SLOT(get_IsDefaultDownloadDialogOpen)          // 90
    UNUSED_SLOT(OpenDefaultDownloadDialog)                // 91
    UNUSED_SLOT(CloseDefaultDownloadDialog)               // 92
    UNUSED_SLOT(get_DefaultDownloadDialogCornerAlignment) // 93
    UNUSED_SLOT(put_DefaultDownloadDialogCornerAlignment) // 94
    UNUSED_SLOT(get_DefaultDownloadDialogMargin)          // 95
    UNUSED_SLOT(put_DefaultDownloadDialogMargin)          // 96
};
struct WebView_10 : WebView_9 {
    EVENT_SLOTS(BasicAuthenticationRequested) // 97, 98
};
// The stub precedes the event here; swapping them would put add_ContextMenuRequested at 99 instead
// of 100.
struct WebView_11 : WebView_10 {
    UNUSED_SLOT(CallDevToolsProtocolMethodForSession) // 99
    EVENT_SLOTS(ContextMenuRequested)                 // 100, 101
};
struct WebView_12 : WebView_11 {
    EVENT_SLOTS(StatusBarTextChanged) // 102, 103
    UNUSED_SLOT(get_StatusBarText)    // 104
};
// The one method called on this version sits at 105, which is correct only while all the earlier
// versions keep their full set of events and stubs.
struct WebView_13 : WebView_12 {
    ENGINE_CALL get_Profile(Profile** profile) = 0; // 105
};

inline constexpr GUID IID_Deferral = iid("C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0");
// Obtained from GetDeferral on the new-window or resource-request args. It lets a handler return
// from Invoke and finish its decision later; the event stays pending until Complete is called.
struct Deferral : IUnknown {
    ENGINE_CALL Complete() = 0; // 3
};

inline constexpr GUID IID_HttpHeadersIterator = iid("0702FC30-F43B-47BB-AB52-A42CB552AD9F");
// A forward-only cursor that starts on the first header, if there is one. Callers test
// get_HasCurrentHeader before the first read, since the collection may be empty, and then
// alternate GetCurrentHeader and MoveNext until has_next is FALSE.
struct HttpHeadersIterator : IUnknown {
    // Hands back two separately allocated strings, and the caller has to free both.
    ENGINE_CALL GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0; // 3
    ENGINE_CALL get_HasCurrentHeader(BOOL* has) = 0;               // 4
    ENGINE_CALL MoveNext(BOOL* has_next) = 0;                      // 5
};
inline constexpr GUID IID_HttpRequestHeaders = iid("E86CAC0E-5523-465C-B536-8FB9FC8C8C60");
// The method order differs from HttpResponseHeaders: Contains is slot 5 here and 4 there, and
// GetHeader is 3 here and 5 there. The two interfaces are therefore not interchangeable, even
// where signatures agree.
struct HttpRequestHeaders : IUnknown {
    ENGINE_CALL GetHeader(LPCWSTR name, LPWSTR* value) = 0;                   // 3
    // Iterates over the headers with the given name, whereas GetIterator covers the whole
    // collection.
    ENGINE_CALL GetHeaders(LPCWSTR name, HttpHeadersIterator** iterator) = 0; // 4
    ENGINE_CALL Contains(LPCWSTR name, BOOL* contains) = 0;                   // 5
    ENGINE_CALL SetHeader(LPCWSTR name, LPCWSTR value) = 0;                   // 6
    ENGINE_CALL RemoveHeader(LPCWSTR name) = 0;                               // 7
    ENGINE_CALL GetIterator(HttpHeadersIterator** iterator) = 0;              // 8
};
inline constexpr GUID IID_HttpResponseHeaders = iid("03C5FF5A-9B45-4A88-881C-89A9F328619C");
// Offers appending but no replacing or removing, unlike the request side.
struct HttpResponseHeaders : IUnknown {
    ENGINE_CALL AppendHeader(LPCWSTR name, LPCWSTR value) = 0;                // 3
    ENGINE_CALL Contains(LPCWSTR name, BOOL* contains) = 0;                   // 4
    ENGINE_CALL GetHeader(LPCWSTR name, LPWSTR* value) = 0;                   // 5
    ENGINE_CALL GetHeaders(LPCWSTR name, HttpHeadersIterator** iterator) = 0; // 6
    ENGINE_CALL GetIterator(HttpHeadersIterator** iterator) = 0;              // 7
};

inline constexpr GUID IID_NavigationStartingEventArgs = iid("5B495469-E119-438A-9B18-7604F25F2E49");
struct NavigationStartingEventArgs : IUnknown {
    ENGINE_CALL get_Uri(LPWSTR* uri) = 0;                             // 3
    ENGINE_CALL get_IsUserInitiated(BOOL* value) = 0;                 // 4
    ENGINE_CALL get_IsRedirected(BOOL* value) = 0;                    // 5
    ENGINE_CALL get_RequestHeaders(HttpRequestHeaders** headers) = 0; // 6
    ENGINE_CALL get_Cancel(BOOL* cancel) = 0;                         // 7
    // These args have no GetDeferral, so a handler must decide before its Invoke returns.
    ENGINE_CALL put_Cancel(BOOL cancel) = 0;                          // 8
    ENGINE_CALL get_NavigationId(UINT64* id) = 0;                     // 9
};

inline constexpr GUID IID_WindowFeatures = iid("5EAF559F-B46E-4397-8860-E422F287FF1E");
// The position and size values mean something only when get_HasPosition or get_HasSize reports
// TRUE, so those two are read first.
struct WindowFeatures : IUnknown {
    ENGINE_CALL get_HasPosition(BOOL* value) = 0;             // 3
    ENGINE_CALL get_HasSize(BOOL* value) = 0;                 // 4
    ENGINE_CALL get_Left(UINT32* value) = 0;                  // 5
    ENGINE_CALL get_Top(UINT32* value) = 0;                   // 6
    // Height comes before Width. The signatures are identical, so swapping the two would compile
    // and silently exchange the dimensions.
    ENGINE_CALL get_Height(UINT32* value) = 0;                // 7
    ENGINE_CALL get_Width(UINT32* value) = 0;                 // 8
    ENGINE_CALL get_ShouldDisplayMenuBar(BOOL* value) = 0;    // 9
    ENGINE_CALL get_ShouldDisplayStatus(BOOL* value) = 0;     // 10
    ENGINE_CALL get_ShouldDisplayToolbar(BOOL* value) = 0;    // 11
    ENGINE_CALL get_ShouldDisplayScrollBars(BOOL* value) = 0; // 12
};

inline constexpr GUID IID_NewWindowRequestedEventArgs = iid("34ACB11C-FC37-4418-9132-F9C21D1EAFB9");
struct NewWindowRequestedEventArgs : IUnknown {
    ENGINE_CALL get_Uri(LPWSTR* uri) = 0;                          // 3
    ENGINE_CALL put_NewWindow(WebView* webview) = 0;               // 4 (setter before getter)
    ENGINE_CALL get_NewWindow(WebView** webview) = 0;              // 5
    // The unusual order matters at run time: if put_Handled(TRUE) reached the getter's slot, the
    // getter would treat the value 1 as an address and write through it.
    ENGINE_CALL put_Handled(BOOL handled) = 0;                     // 6 (setter before getter)
    ENGINE_CALL get_Handled(BOOL* handled) = 0;                    // 7
    ENGINE_CALL get_IsUserInitiated(BOOL* value) = 0;              // 8
    ENGINE_CALL GetDeferral(Deferral** deferral) = 0;              // 9
    ENGINE_CALL get_WindowFeatures(WindowFeatures** features) = 0; // 10
};

inline constexpr GUID IID_WebMessageReceivedEventArgs = iid("0F99A40C-E962-4207-9E92-E3D542EFF849");
struct WebMessageReceivedEventArgs : IUnknown {
    ENGINE_CALL get_Source(LPWSTR* source) = 0;             // 3
    ENGINE_CALL get_WebMessageAsJson(LPWSTR* json) = 0;     // 4
    // Fails when the page posted something other than a string, so an error HRESULT is an ordinary
    // outcome here; get_WebMessageAsJson covers the other kinds. For a posted string hi, the JSON
    // form includes the quotes and this one does not.
    ENGINE_CALL TryGetWebMessageAsString(LPWSTR* text) = 0; // 5
};

inline constexpr GUID IID_WebResourceRequest = iid("97055CD4-512C-4264-8B5F-E3F446CEA6A5");
struct WebResourceRequest : IUnknown {
    ENGINE_CALL get_Uri(LPWSTR* uri) = 0;                      // 3
    ENGINE_CALL put_Uri(LPCWSTR uri) = 0;                      // 4
    ENGINE_CALL get_Method(LPWSTR* method) = 0;                // 5
    ENGINE_CALL put_Method(LPCWSTR method) = 0;                // 6
    ENGINE_CALL get_Content(IStream** content) = 0;            // 7
    ENGINE_CALL put_Content(IStream* content) = 0;             // 8
    ENGINE_CALL get_Headers(HttpRequestHeaders** headers) = 0; // 9
};
inline constexpr GUID IID_WebResourceResponse = iid("AAFCC94F-FA27-48FD-97DF-830EF75AAEC9");
// The headers property has no setter; headers are changed through the HttpResponseHeaders object
// that get_Headers returns.
struct WebResourceResponse : IUnknown {
    ENGINE_CALL get_Content(IStream** content) = 0;             // 3
    ENGINE_CALL put_Content(IStream* content) = 0;              // 4
    ENGINE_CALL get_Headers(HttpResponseHeaders** headers) = 0; // 5
    ENGINE_CALL get_StatusCode(int* status) = 0;                // 6
    ENGINE_CALL put_StatusCode(int status) = 0;                 // 7
    ENGINE_CALL get_ReasonPhrase(LPWSTR* reason) = 0;           // 8
    ENGINE_CALL put_ReasonPhrase(LPCWSTR reason) = 0;           // 9
};
inline constexpr GUID IID_WebResourceRequestedEventArgs = iid("453E667F-12C7-49D4-BE6D-DDBE7956F57A");
// Here the getter precedes the setter, the reverse of NewWindowRequestedEventArgs, so the order
// cannot be carried over from one args interface to the other.
struct WebResourceRequestedEventArgs : IUnknown {
    ENGINE_CALL get_Request(WebResourceRequest** request) = 0;        // 3
    ENGINE_CALL get_Response(WebResourceResponse** response) = 0;     // 4
    ENGINE_CALL put_Response(WebResourceResponse* response) = 0;      // 5
    ENGINE_CALL GetDeferral(Deferral** deferral) = 0;                 // 6
    ENGINE_CALL get_ResourceContext(WebResourceContext* context) = 0; // 7
};

inline constexpr GUID IID_ProcessFailedEventArgs = iid("8155A9A4-1474-4A86-8CAE-151B0FA6B8CA");
// Kind 0 is a real value, BROWSER_PROCESS_EXITED, so a zero-initialised variable cannot stand for
// "no failure"; check the HRESULT before trusting the kind.
struct ProcessFailedEventArgs : IUnknown {
    ENGINE_CALL get_ProcessFailedKind(ProcessFailedKind* kind) = 0; // 3
};

} // namespace engine
