// The script bridge on WebKitGTK: the page scripts as user scripts, and a script message handler with
// reply through which page scripts send their requests. Every request is refused; nothing else
// happens for it.
#include "shell/gtk/gtk_bridge.h"

#include "base/g_ptr.h"
#include "shell/bridge.h"
#include "shell/bridge_message.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/gtk/webkit_kinds.h"
#include "shell/page_scripts.h"

#include <string>

namespace korvid::shell::gtk {
namespace {

gboolean on_bridge_request(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    const auto& grants = *static_cast<const config::GrantTables*>(data);
    std::string text;
    if (jsc_value_is_string(value)) {
        const auto raw = g_ptr<char>::adopt(jsc_value_to_string(value));
        text = raw ? raw.get() : "";
    }
    const auto request = parse_bridge_request(text);
    if (!request) {
        // Not the bridge's wire format: a page that bypassed the bridge's own script. It is answered
        // with a failure all the same, so no promise of the page hangs.
        const std::string failure(texts::malformed_bridge_request);
        webkit_script_message_reply_return_error_message(reply, failure.c_str());
        return TRUE;
    }
    const Error refusal = decide_bridge_request(grants, request->cmd);
    const std::string answer = bridge_error_reply(request->id, refusal.message);
    const auto result =
        g_ptr<JSCValue>::adopt(jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
    return TRUE;
}

} // namespace

void attach_bridge(WebKitWebView* view, const config::GrantTables& grants, bool link_click_interception,
                   bool global_api) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const auto& scripts = page_scripts();
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if ((i == 1 && !link_click_interception) || (i == 2 && !global_api)) {
            continue;
        }
        const std::string source(scripts[i]);
        const auto script = g_ptr<WebKitUserScript>::adopt(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(manager, script.get());
    }

    // The grants live as long as the manager that answers with them.
    auto* tables = new config::GrantTables(grants);
    g_object_set_data_full(G_OBJECT(manager), "korvid-grants", tables,
                           [](gpointer p) { delete static_cast<config::GrantTables*>(p); });
    const std::string handler(bridge_handler_name);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_bridge_request), tables);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
}

} // namespace korvid::shell::gtk
