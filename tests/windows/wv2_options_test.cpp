// The environment options object the shell hands to the WebView2 loader, seen as the engine sees it:
// through the version-1 pointer, then QueryInterface for versions 2 to 8, each its own vtable.
#include "shell/win32/wv2_options.h"

#include <gtest/gtest.h>

#include <string>

namespace korvid::shell::win32 {
namespace {

using namespace wv2;

// The flags mix true and false, and the strings all differ, so a getter that returns a neighbour's
// value is likely to show. Two release channels are combined to check that the whole mask comes
// back, not just one bit.
EnvironmentOptionValues sample_values() {
    EnvironmentOptionValues values;
    values.additional_browser_arguments = L"--a --b";
    values.language = L"fr-CA";
    values.target_compatible_browser_version = L"145.0.3800.47";
    values.allow_single_sign_on_using_os_primary_account = false;
    values.exclusive_user_data_folder_access = true;
    values.is_custom_crash_reporting_enabled = false;
    values.enable_tracking_prevention = true;
    values.are_browser_extensions_enabled = true;
    values.channel_search_kind = channel_search_least_stable;
    values.release_channels = release_channel_stable | release_channel_canary;
    values.scroll_bar_style = scroll_bar_style_fluent_overlay;
    return values;
}

// Takes ownership of a string returned by a getter: copies it, then frees the original, so the
// caller must not use the pointer again. A null becomes visible text because a std::wstring can't
// be built from a null pointer; CoTaskMemFree accepts null.
std::wstring take(LPWSTR text) {
    std::wstring out = text ? text : L"<null>";
    CoTaskMemFree(text);
    return out;
}

// Asks any of the object's interface pointers for another one. A non-null result carries a
// reference of its own, which the caller must give back with release; a refusal comes back as
// null.
void* query(void* object, REFIID iid) {
    void* out = nullptr;
    if (FAILED(as_unknown(object)->lpVtbl->QueryInterface(object, iid, &out))) {
        return nullptr;
    }
    return out;
}

// Returns the count left after the call, which the last test compares.
ULONG release(void* object) {
    return as_unknown(object)->lpVtbl->Release(object);
}

TEST(EnvironmentOptions, VersionOneGettersReturnCoTaskMemCopies) {
    auto options = make_environment_options(sample_values());
    ASSERT_TRUE(options);
    // Borrowed from options, so it is not released here.
    auto* o = options.get();
    LPWSTR text = nullptr;
    ASSERT_EQ(o->lpVtbl->get_AdditionalBrowserArguments(o, &text), S_OK);
    EXPECT_EQ(take(text), L"--a --b");
    ASSERT_EQ(o->lpVtbl->get_Language(o, &text), S_OK);
    EXPECT_EQ(take(text), L"fr-CA");
    ASSERT_EQ(o->lpVtbl->get_TargetCompatibleBrowserVersion(o, &text), S_OK);
    EXPECT_EQ(take(text), L"145.0.3800.47");
    // Starts as the opposite of the expected value, so the check fails if the getter leaves it
    // untouched.
    BOOL flag = TRUE;
    ASSERT_EQ(o->lpVtbl->get_AllowSingleSignOnUsingOSPrimaryAccount(o, &flag), S_OK);
    EXPECT_EQ(flag, FALSE);
    EXPECT_EQ(o->lpVtbl->get_Language(o, nullptr), E_POINTER);
}

TEST(EnvironmentOptions, EachLaterVersionIsItsOwnInterfaceWithItsValues) {
    auto options = make_environment_options(sample_values());
    ASSERT_TRUE(options);

    auto* v2 = static_cast<ICoreWebView2EnvironmentOptions2*>(
        query(options.get(), ICoreWebView2EnvironmentOptions2::iid));
    auto* v3 = static_cast<ICoreWebView2EnvironmentOptions3*>(
        query(options.get(), ICoreWebView2EnvironmentOptions3::iid));
    auto* v4 = static_cast<ICoreWebView2EnvironmentOptions4*>(
        query(options.get(), ICoreWebView2EnvironmentOptions4::iid));
    auto* v5 = static_cast<ICoreWebView2EnvironmentOptions5*>(
        query(options.get(), ICoreWebView2EnvironmentOptions5::iid));
    auto* v6 = static_cast<ICoreWebView2EnvironmentOptions6*>(
        query(options.get(), ICoreWebView2EnvironmentOptions6::iid));
    auto* v7 = static_cast<ICoreWebView2EnvironmentOptions7*>(
        query(options.get(), ICoreWebView2EnvironmentOptions7::iid));
    auto* v8 = static_cast<ICoreWebView2EnvironmentOptions8*>(
        query(options.get(), ICoreWebView2EnvironmentOptions8::iid));
    // Stops the test before any of these pointers is dereferenced below.
    ASSERT_TRUE(v2 && v3 && v4 && v5 && v6 && v7 && v8);

    // Eight distinct interface pointers, each with its own vtable.
    const void* pointers[] = {options.get(), v2, v3, v4, v5, v6, v7, v8};
    // Compares each pair once, 28 in all for eight pointers.
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) {
            EXPECT_NE(pointers[i], pointers[j]) << i << " and " << j;
            // The first word of each interface is its vtable pointer, so this compares the tables
            // themselves. Sharing one would send a call meant for one version to another version's
            // method.
            EXPECT_NE(*static_cast<void* const*>(pointers[i]), *static_cast<void* const*>(pointers[j]));
        }
    }

    // The first three reads each have to change this flag: FALSE to TRUE, to FALSE, and to TRUE
    // again.
    BOOL flag = FALSE;
    ASSERT_EQ(v2->lpVtbl->get(v2, &flag), S_OK);
    EXPECT_EQ(flag, TRUE); // exclusive user data folder access
    ASSERT_EQ(v3->lpVtbl->get(v3, &flag), S_OK);
    EXPECT_EQ(flag, FALSE); // custom crash reporting
    ASSERT_EQ(v5->lpVtbl->get(v5, &flag), S_OK);
    EXPECT_EQ(flag, TRUE); // tracking prevention
    ASSERT_EQ(v6->lpVtbl->get(v6, &flag), S_OK);
    EXPECT_EQ(flag, TRUE); // browser extensions
    // The sample values set no custom schemes. Both outputs start as something other than the
    // expected answer, a count of 7 and a non-null pointer that is never followed, so the getter
    // has to write zero and null itself.
    UINT32 count = 7;
    void** registrations = reinterpret_cast<void**>(&count);
    ASSERT_EQ(v4->lpVtbl->GetCustomSchemeRegistrations(v4, &count, &registrations), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(registrations, nullptr);
    ChannelSearchKind kind = -1;
    ASSERT_EQ(v7->lpVtbl->get_ChannelSearchKind(v7, &kind), S_OK);
    EXPECT_EQ(kind, channel_search_least_stable);
    ReleaseChannels channels = 0;
    ASSERT_EQ(v7->lpVtbl->get_ReleaseChannels(v7, &channels), S_OK);
    EXPECT_EQ(channels, release_channel_stable | release_channel_canary);
    ScrollBarStyle style = -1;
    ASSERT_EQ(v8->lpVtbl->get_ScrollBarStyle(v8, &style), S_OK);
    EXPECT_EQ(style, scroll_bar_style_fluent_overlay);

    // Setters reach the same object whichever version they come through.
    ASSERT_EQ(v5->lpVtbl->put(v5, FALSE), S_OK);
    ASSERT_EQ(v5->lpVtbl->get(v5, &flag), S_OK);
    EXPECT_EQ(flag, FALSE);

    // Gives back the seven references taken by the queries, leaving the one options holds. The
    // casts give the list a single element type.
    for (void* p :
         {static_cast<void*>(v2), static_cast<void*>(v3), static_cast<void*>(v4), static_cast<void*>(v5),
          static_cast<void*>(v6), static_cast<void*>(v7), static_cast<void*>(v8)}) {
        release(p);
    }
}

// COM requires that asking for IUnknown gives the same pointer from every interface of an object,
// because callers compare that pointer to tell objects apart.
TEST(EnvironmentOptions, AnsweringForEveryVersionFromEveryVersionKeepsOneIdentity) {
    auto options = make_environment_options(sample_values());
    ASSERT_TRUE(options);
    void* identity = query(options.get(), IID_IUnknown);
    // The version 1 pointer also serves as the object's identity.
    ASSERT_EQ(identity, options.get());
    const GUID* versions[] = {&ICoreWebView2EnvironmentOptions2::iid, &ICoreWebView2EnvironmentOptions5::iid,
                              &ICoreWebView2EnvironmentOptions8::iid};
    for (const GUID* version : versions) {
        void* p = query(options.get(), *version);
        ASSERT_NE(p, nullptr);
        void* back = query(p, IID_IUnknown);
        EXPECT_EQ(back, identity);
        // Asking a version for itself must return the same pointer, with one more reference. The
        // three releases below balance the three queries of each turn.
        void* again = query(p, *version);
        EXPECT_EQ(again, p);
        release(again);
        release(back);
        release(p);
    }
    release(identity);

    // Starts non-null so that the check below proves a refused query clears the output.
    // QueryInterface is called directly because query would hide both the error code and that
    // pointer.
    void* unknown_interface = reinterpret_cast<void*>(1);
    static constexpr GUID not_offered = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(
        as_unknown(options.get())->lpVtbl->QueryInterface(options.get(), not_offered, &unknown_interface),
        E_NOINTERFACE);
    EXPECT_EQ(unknown_interface, nullptr);
}

TEST(EnvironmentOptions, TheLastReleaseFreesTheObject) {
    auto options = make_environment_options(sample_values());
    ASSERT_TRUE(options);
    void* v7 = query(options.get(), ICoreWebView2EnvironmentOptions7::iid);
    ASSERT_NE(v7, nullptr);
    // Two references now: ours and v7's. Releasing both counts down to zero.
    EXPECT_EQ(release(v7), 1u);
    // The member release hands over the pointer without lowering the count, so the holder no
    // longer owns the reference that the outer release then drops. The object must not be touched
    // after this.
    EXPECT_EQ(release(options.release()), 0u);
}

} // namespace
} // namespace korvid::shell::win32
