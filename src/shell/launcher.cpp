// The program as started from a shell or a menu. A frame is started once:
// while one runs, a launch only hands it the files over the session bus and
// ends. That path must not pay for loading Qt, so this executable links
// nothing but the C library, and loads libdbus only when there is a bus to
// ask: a cold start pays for neither. Everything else, and every case it is
// unsure of, goes to the frame's own executable, which parses the command
// line in full.
// Beside this file: the launcher is built without the sources' include path.
#include "busname.h"

#include <dbus/dbus.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace busname;

// The few libdbus calls the hand-over makes, looked up at run time.
struct LibDBus {
#define KORVANE_DBUS_CALLS(X)                                                                      \
    X(dbus_error_init)                                                                             \
    X(dbus_error_free)                                                                             \
    X(dbus_validate_utf8)                                                                          \
    X(dbus_connection_open_private)                                                                \
    X(dbus_connection_set_exit_on_disconnect)                                                      \
    X(dbus_connection_send_with_reply_and_block)                                                   \
    X(dbus_connection_close)                                                                       \
    X(dbus_connection_unref)                                                                       \
    X(dbus_bus_register)                                                                           \
    X(dbus_message_new_method_call)                                                                \
    X(dbus_message_set_auto_start)                                                                 \
    X(dbus_message_get_type)                                                                       \
    X(dbus_message_unref)                                                                          \
    X(dbus_message_iter_init_append)                                                               \
    X(dbus_message_iter_open_container)                                                            \
    X(dbus_message_iter_close_container)                                                           \
    X(dbus_message_iter_append_basic)
#define KORVANE_DBUS_POINTER(name) decltype(&::name) name = nullptr;
    KORVANE_DBUS_CALLS(KORVANE_DBUS_POINTER)
#undef KORVANE_DBUS_POINTER

    // False when the library or one of its calls is missing: then no
    // frame can be asked and the launch starts its own.
    bool load() {
        void* lib = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        bool all = true;
#define KORVANE_DBUS_RESOLVE(name)                                                                 \
    name = reinterpret_cast<decltype(name)>(::dlsym(lib, #name));                                  \
    all = all && name != nullptr;
        KORVANE_DBUS_CALLS(KORVANE_DBUS_RESOLVE)
#undef KORVANE_DBUS_RESOLVE
        return all;
    }
#undef KORVANE_DBUS_CALLS
};

LibDBus dbus;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ownExecutable() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), std::size_t(n)) : std::string();
}

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// Beside this launcher in the build tree, in its libexec folder once installed.
std::string frameExecutable() {
    const std::string dir = directoryOf(ownExecutable());
    for (const std::string& candidate :
         {dir + "/korvane-frame", dir + "/" KORVANE_FRAME_FROM_BINDIR}) {
        if (isExecutable(candidate))
            return candidate;
    }
    return {};
}

std::string sessionBusAddress();

// The machine's id as libdbus reads it, or empty.
std::string machineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        char id[33] = {};
        FILE* file = std::fopen(path, "r");
        if (!file)
            continue;
        const std::size_t n = std::fread(id, 1, 32, file);
        std::fclose(file);
        if (n == 32 && std::strspn(id, "0123456789abcdef") == 32)
            return id;
    }
    return {};
}

// Without a session bus, the frame's first bus use (the accessibility
// bridge, during its construction) has libdbus fork dbus-launch to find the
// display's bus. Forked from the frame, by then large and with several
// threads, that held the construction up by some ten milliseconds on two
// cores. Spawned from here it costs next to nothing and answers while the
// frame is still loading.
void startDisplayBusLookup() {
    constexpr const char* kDbusLaunch = "/usr/bin/dbus-launch";
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !sessionBusAddress().empty() || !isExecutable(kDbusLaunch))
        return;
    std::string id = machineId();
    if (id.empty())
        return;
    int out[2];
    if (::pipe(out) != 0)
        return;
    // Standard descriptors closed at the start would make the pipe one of them.
    if (out[0] <= 2 || out[1] <= 2) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // The arguments libdbus itself gives it.
    std::string name = "dbus-launch", autolaunch = "--autolaunch", binary = "--binary-syntax",
                closeStderr = "--close-stderr";
    char* args[] = {name.data(),   autolaunch.data(),  id.data(),
                    binary.data(), closeStderr.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, kDbusLaunch, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        return;
    }
    // The frame inherits the read end.
    ::fcntl(out[0], F_SETFD, 0);
    const std::string lookup = std::to_string(out[0]) + " " + std::to_string(pid);
    ::setenv(kDisplayBusLookup, lookup.c_str(), 1);
}

[[noreturn]] void startFrame(char** argv, bool askedAlready) {
    // The frame would ask the bus again and wait out the same limit.
    if (askedAlready)
        ::setenv("KORVANE_HANDOVER_TRIED", "1", 1);
    const std::string frame = frameExecutable();
    if (frame.empty()) {
        std::fprintf(stderr, "%s: the viewer's program (korvane-frame) is missing\n", argv[0]);
        std::exit(127);
    }
    startDisplayBusLookup();
    ::execv(frame.c_str(), argv);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], frame.c_str(), std::strerror(errno));
    std::exit(127);
}

// Every byte but ASCII letters, digits and those in `keep` as %XX.
std::string percentEscaped(const std::string& value, const char* keep) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : value) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (c != 0 && std::strchr(keep, c) != nullptr)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The session bus, without ever having libdbus start one of its own.
std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0)
        return {};
    // dbus's optionally-escaped set for addresses.
    return "unix:path=" + percentEscaped(socket, "-_/.\\*");
}

// Dots and double dots taken away by the letters alone, as the frame's own
// path handling does; symbolic links are left for the frame to follow.
std::string cleanPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string fileUri(const std::string& absolute) {
    return "file://" + percentEscaped(absolute, "-._~/");
}

bool validUtf8(const char* s) {
    return dbus.dbus_validate_utf8(s, nullptr);
}

void appendString(DBusMessageIter* iter, const char* value) {
    dbus.dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// What the desktop gave this launch to raise a window with, as a{sv}.
void appendActivationData(DBusMessageIter* args) {
    DBusMessageIter dict;
    dbus.dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    const std::pair<const char*, const char*> sources[] = {
        {"activation-token", "XDG_ACTIVATION_TOKEN"},
        {"desktop-startup-id", "DESKTOP_STARTUP_ID"},
    };
    for (const auto& [key, variable] : sources) {
        const char* value = std::getenv(variable);
        if (!value || !*value || !validUtf8(value))
            continue;
        DBusMessageIter entry, variant;
        dbus.dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        appendString(&entry, key);
        dbus.dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
        appendString(&variant, value);
        dbus.dbus_message_iter_close_container(&entry, &variant);
        dbus.dbus_message_iter_close_container(&dict, &entry);
    }
    dbus.dbus_message_iter_close_container(args, &dict);
}

// True when the running frame took the files (none: only to come forward).
bool handOver(const std::vector<std::string>& uris, const std::string& address) {
    DBusError error;
    dbus.dbus_error_init(&error);
    DBusConnection* bus = dbus.dbus_connection_open_private(address.c_str(), &error);
    if (!bus) {
        dbus.dbus_error_free(&error);
        return false;
    }
    dbus.dbus_connection_set_exit_on_disconnect(bus, false);
    bool answered = false;
    if (dbus.dbus_bus_register(bus, &error)) {
        DBusMessage* call = dbus.dbus_message_new_method_call(kService, kPath, kInterface,
                                                              uris.empty() ? "Activate" : "Open");
        // This process is the launch: no second frame started by the bus.
        dbus.dbus_message_set_auto_start(call, false);
        DBusMessageIter args;
        dbus.dbus_message_iter_init_append(call, &args);
        if (!uris.empty()) {
            DBusMessageIter list;
            dbus.dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
            for (const std::string& uri : uris)
                appendString(&list, uri.c_str());
            dbus.dbus_message_iter_close_container(&args, &list);
        }
        appendActivationData(&args);
        DBusMessage* reply =
            dbus.dbus_connection_send_with_reply_and_block(bus, call, kAnswerMs, &error);
        answered = reply != nullptr &&
                   dbus.dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (reply)
            dbus.dbus_message_unref(reply);
        dbus.dbus_message_unref(call);
    }
    dbus.dbus_error_free(&error);
    dbus.dbus_connection_close(bus);
    dbus.dbus_connection_unref(bus);
    return answered;
}

} // namespace

int main(int argc, char** argv) {
    // Only plain files go over the bus from here. Any option (ours, Qt's,
    // or a file that merely looks like one) is the frame's to read.
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!onlyFiles && std::strcmp(arg, "--") == 0) {
            onlyFiles = true;
            continue;
        }
        if ((!onlyFiles && arg[0] == '-' && arg[1] != '\0') || !*arg)
            startFrame(argv, false);
        files.emplace_back(arg);
    }
    const std::string address = sessionBusAddress();
    if (address.empty() || !dbus.load())
        startFrame(argv, false);
    for (const std::string& file : files) {
        if (!validUtf8(file.c_str()))
            startFrame(argv, false);
    }

    // The frame runs elsewhere: it must not read our relative paths against
    // its own working directory.
    std::string cwd;
    if (std::vector<char> buffer(PATH_MAX + 1); ::getcwd(buffer.data(), buffer.size()))
        cwd = buffer.data();
    std::vector<std::string> uris;
    for (const std::string& file : files) {
        if (file[0] != '/' && cwd.empty())
            startFrame(argv, false);
        uris.push_back(fileUri(cleanPath(file[0] == '/' ? file : cwd + "/" + file)));
    }
    if (handOver(uris, address))
        return 0;
    startFrame(argv, true);
}
