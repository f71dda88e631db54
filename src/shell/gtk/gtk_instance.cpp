// The profile's lock and socket (gtk_instance.h). The lock is flock() on "korvid-instance.lock" in the
// data folder, released by the system when the client ends however it ends; "korvid-instance.socket"
// beside it takes the requests of later starts (instance.h). Both are reached through the process's
// own descriptor of the folder (/proc/self/fd/N/...), so a socket address fits whatever the folder's
// path, and both sides check that the other runs as the same user.
#include "shell/gtk/gtk_instance.h"

#include "base/g_ptr.h"
#include "shell/gtk/gtk_activation.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_texts.h"
#include "shell/instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>
#include <variant>

namespace korvid::shell::gtk {
namespace {

constexpr const char* lock_name = "korvid-instance.lock";
constexpr const char* socket_name = "korvid-instance.socket";
// A running client may have taken the lock and not yet opened its socket: a later start asks again
// for this long before it gives up.
constexpr int connect_attempts = 40;
constexpr gulong connect_pause_us = 50'000;
// Neither side waits longer than this for the other's line.
constexpr guint line_timeout_s = 10;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

std::string socket_path(const Descriptor& folder) {
    return "/proc/self/fd/" + std::to_string(folder.get()) + "/" + socket_name;
}

bool same_user(GSocketConnection* connection) {
    GError* raw_error = nullptr;
    auto peer = g_ptr<GCredentials>::adopt(
        g_socket_get_credentials(g_socket_connection_get_socket(connection), &raw_error));
    auto error = g_ptr<GError>::adopt(raw_error);
    return peer && g_credentials_get_unix_user(peer.get(), nullptr) == ::getuid();
}

// What a web view shows, as one client on a profile tells another: its service host, or its start
// address without one.
std::string shown_service(const WebviewDescription& webview) {
    if (webview.navigation_rule) {
        return webview.navigation_rule->service_host();
    }
    const auto* start = std::get_if<config::ExternalUrl>(&webview.url);
    return start != nullptr ? start->url.href() : std::string();
}

// The desktop's token for this start (X11 startup notification, Wayland activation), which GTK took
// from the environment when it opened the display.
std::string activation_token() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return {};
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const char* token = gdk_display_get_startup_notification_id(display);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // GTK 4.8 on Wayland leaves the activation token where the launcher put it.
    if (token == nullptr || *token == '\0') {
        token = g_getenv("XDG_ACTIVATION_TOKEN");
    }
    return token != nullptr ? token : "";
}

} // namespace

class ProfileInstance {
public:
    ProfileInstance(Backend& backend, Descriptor lock, std::string service)
        : m_backend(&backend), m_lock(std::move(lock)), m_service(std::move(service)) {}
    ProfileInstance(const ProfileInstance&) = delete;
    ProfileInstance& operator=(const ProfileInstance&) = delete;
    ~ProfileInstance() {
        if (m_listener) {
            g_socket_service_stop(m_listener.get());
            g_socket_listener_close(G_SOCKET_LISTENER(m_listener.get()));
        }
    }

    // Listens on the folder's socket. Without it the profile stays locked, and later starts say that
    // this client did not answer.
    void listen(const Descriptor& folder) {
        ::unlinkat(folder.get(), socket_name, 0);
        auto listener = g_ptr<GSocketService>::adopt(g_socket_service_new());
        auto address = g_ptr<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path(folder).c_str()));
        GError* raw_error = nullptr;
        const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(listener.get()), address.get(),
                                                             G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                                             nullptr, nullptr, &raw_error);
        auto error = g_ptr<GError>::adopt(raw_error);
        if (!listening) {
            return;
        }
        ::fchmodat(folder.get(), socket_name, S_IRUSR | S_IWUSR, 0);
        g_signal_connect(listener.get(), "incoming", G_CALLBACK(on_incoming), this);
        g_socket_service_start(listener.get());
        m_listener = std::move(listener);
    }

private:
    // One later start's request, read without blocking the window.
    struct Conversation {
        ProfileInstance* instance;
        g_ptr<GSocketConnection> connection;
        std::string line;
        std::array<char, 512> chunk{};
    };

    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
        if (!same_user(connection)) {
            return TRUE;
        }
        g_socket_set_timeout(g_socket_connection_get_socket(connection), line_timeout_s);
        auto* conversation = new Conversation{
            static_cast<ProfileInstance*>(data), g_ptr<GSocketConnection>::share(connection), {}, {}};
        read_more(conversation);
        return TRUE;
    }

    static void read_more(Conversation* conversation) {
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conversation->connection.get()));
        g_input_stream_read_async(in, conversation->chunk.data(), conversation->chunk.size(),
                                  G_PRIORITY_DEFAULT, nullptr, on_read, conversation);
    }

    static void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
        auto* conversation = static_cast<Conversation*>(data);
        GError* raw_error = nullptr;
        const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &raw_error);
        auto error = g_ptr<GError>::adopt(raw_error);
        if (read <= 0) {
            delete conversation;
            return;
        }
        conversation->line.append(conversation->chunk.data(), static_cast<std::size_t>(read));
        const ReceivedLine received = received_line(conversation->line);
        if (received.state == ReceivedLine::State::incomplete) {
            read_more(conversation);
            return;
        }
        if (received.state == ReceivedLine::State::complete) {
            if (auto request = parse_instance_request(received.line)) {
                conversation->instance->answer(conversation->connection.get(), *request);
            }
        }
        delete conversation;
    }

    void answer(GSocketConnection* connection, const InstanceRequest& request) {
        for (const auto& [label, window] : m_backend->windows) {
            bring_forward(window, request.activation_token);
        }
        const std::string line = instance_answer_line(answer_instance_request(m_service, request));
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        // A few bytes into an empty local socket: the write does not wait.
        (void)g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
        (void)g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    }

    Backend* m_backend;
    Descriptor m_lock;
    std::string m_service;
    g_ptr<GSocketService> m_listener;
};

namespace {

// The client that holds the profile, on its socket; none while it cannot be reached.
g_ptr<GSocketConnection> connect_running(const Descriptor& folder) {
    auto client = g_ptr<GSocketClient>::adopt(g_socket_client_new());
    g_socket_client_set_timeout(client.get(), line_timeout_s);
    auto address = g_ptr<GSocketAddress>::adopt(g_unix_socket_address_new(socket_path(folder).c_str()));
    return g_ptr<GSocketConnection>::adopt(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr));
}

// Asks the running client; nothing when it does not answer.
std::optional<InstanceAnswer> ask(GSocketConnection* connection, const InstanceRequest& request) {
    if (!same_user(connection)) {
        return std::nullopt;
    }
    const std::string line = instance_request_line(request);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr)) {
        return std::nullopt;
    }
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    std::string answer;
    std::array<char, 512> chunk{};
    for (;;) {
        const ReceivedLine received = received_line(answer);
        if (received.state == ReceivedLine::State::complete) {
            return parse_instance_answer(received.line);
        }
        if (received.state == ReceivedLine::State::too_long) {
            return std::nullopt;
        }
        const gssize read = g_input_stream_read(in, chunk.data(), chunk.size(), nullptr, nullptr);
        if (read <= 0) {
            return std::nullopt;
        }
        answer.append(chunk.data(), static_cast<std::size_t>(read));
    }
}

} // namespace

Result<ProfileClaim> claim_profile(Backend& backend, const std::string& data_folder,
                                   const WebviewDescription& webview) {
    const std::string service = shown_service(webview);
    Descriptor folder(::open(data_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return ProfileClaim::first;
    }
    Descriptor lock(::openat(folder.get(), lock_name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        return ProfileClaim::first;
    }
    const InstanceRequest request{service, activation_token()};
    for (int attempt = 0; attempt < connect_attempts; ++attempt) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            auto instance = std::make_shared<ProfileInstance>(backend, std::move(lock), service);
            instance->listen(folder);
            backend.profile_instance = std::move(instance);
            return ProfileClaim::first;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return ProfileClaim::first;
        }
        auto connection = connect_running(folder);
        if (!connection) {
            g_usleep(connect_pause_us);
            continue;
        }
        const auto answer = ask(connection.get(), request);
        if (!answer) {
            break;
        }
        if (answer->handed_over) {
            return ProfileClaim::handed_over;
        }
        const std::string report = texts::filled(texts::instance_refused, "running", answer->running_service);
        return Error{texts::filled(report, "asked", service)};
    }
    return Error{std::string(texts::instance_unreachable)};
}

} // namespace korvid::shell::gtk
