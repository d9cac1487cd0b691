#include "network/ResumeListener.h"

#include "ground/AnswerChannel.h"
#include "network/BusRetry.h"
#include "network/ResumeFilter.h"

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// What the thread and the object share: the way back, and the thread's stop, which
// the thread waits on beside whatever else it waits for.
struct ResumeListener::Shared {
    explicit Shared(ResumeListener* listener)
        : answers(listener), stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (stop >= 0)
            ::close(stop);
    }
    AnswerChannel answers;
    std::atomic<bool> stopped{false};
    const int stop; // readable once the listener has gone
};

namespace {

std::string systemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? address : "unix:path=/var/run/dbus/system_bus_socket";
}

// One method call to the bus itself, waiting at most the bound; the reply, or null.
DBusMessage* callBus(DBusConnection* c, const char* method, const char* argument) {
    DBusMessage* call = dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
    if (!call)
        return nullptr;
    if (argument &&
        !dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(c, call, ResumeListener::kAnswerMs, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    return reply;
}

bool stringArgs(DBusMessage* m, const char** a, const char** b = nullptr,
                const char** c = nullptr) {
    DBusError error;
    dbus_error_init(&error);
    bool ok = false;
    if (c)
        ok = dbus_message_get_args(m, &error, DBUS_TYPE_STRING, a, DBUS_TYPE_STRING, b,
                                   DBUS_TYPE_STRING, c, DBUS_TYPE_INVALID);
    else
        ok = dbus_message_get_args(m, &error, DBUS_TYPE_STRING, a, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    return ok;
}

// One message from the bus: a change of the login manager's owner, or its
// PrepareForSleep, for which `resume` is called when it counts.
template <typename Resume> void take(ResumeFilter& filter, DBusMessage* m, const Resume& resume) {
    const char* sender = dbus_message_get_sender(m);
    if (!sender)
        return;
    if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (stringArgs(m, &name, &oldOwner, &newOwner))
            filter.ownerChanged(sender, name, newOwner);
    } else if (dbus_message_is_signal(m, "org.freedesktop.login1.Manager", "PrepareForSleep") &&
               dbus_message_has_path(m, "/org/freedesktop/login1")) {
        dbus_bool_t sleeping = TRUE;
        DBusError e;
        dbus_error_init(&e);
        const bool ok =
            dbus_message_get_args(m, &e, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID);
        dbus_error_free(&e);
        if (ok && filter.resumed(sender, sleeping))
            resume();
    }
}

// Connects, follows the login manager until the bus goes or the listener does, and
// closes. `resume` is called for every resume that counts. How far it got tells the
// pause before the next try: only a connection whose rules were in place starts the
// pauses afresh, so that a bus that refuses them is not asked every second.
template <typename Resume>
BusRetry::Try listenOnce(const std::atomic<bool>& stopped, int stop, const std::string& address,
                         const Resume& resume) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!c)
        return BusRetry::Try::Refused;
    // A bus that goes ends this connection, never the program.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    auto close = [c] {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    };
    DBusMessage* hello = callBus(c, "Hello", nullptr);
    if (!hello) {
        close();
        return BusRetry::Try::Refused;
    }
    dbus_message_unref(hello);
    // The bus hands on a broadcast PrepareForSleep only from the name's owner; one
    // sent to us alone comes whoever sent it, so the filter checks every sender.
    const char* rules[] = {
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='org.freedesktop.login1'",
        "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Manager',"
        "member='PrepareForSleep',path='/org/freedesktop/login1'",
    };
    for (const char* rule : rules) {
        DBusMessage* reply = callBus(c, "AddMatch", rule);
        if (!reply) {
            close();
            return BusRetry::Try::NoRules;
        }
        dbus_message_unref(reply);
    }
    ResumeFilter filter;
    // Asked after the match is in place, so that no change of owner slips between.
    if (DBusMessage* reply = callBus(c, "GetNameOwner", ResumeFilter::kLoginManager)) {
        const char* owner = nullptr;
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            stringArgs(reply, &owner))
            filter.ownerAnswered(owner);
        dbus_message_unref(reply);
    }
    // Nothing but the bus's own bytes or the stop wakes the thread.
    int busFd = -1;
    if (!dbus_connection_get_unix_fd(c, &busFd)) {
        close();
        return BusRetry::Try::Listened;
    }
    for (;;) {
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            take(filter, m, resume);
            dbus_message_unref(m);
        }
        if (stopped || !dbus_connection_get_is_connected(c))
            break;
        pollfd fds[2] = {{busFd, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        const bool gone = fds[0].revents & (POLLHUP | POLLERR | POLLNVAL);
        // What has come is read; false once the bus has gone.
        if (!dbus_connection_read_write(c, 0) || gone) {
            while (DBusMessage* m = dbus_connection_pop_message(c)) {
                take(filter, m, resume);
                dbus_message_unref(m);
            }
            break;
        }
    }
    close();
    return BusRetry::Try::Listened;
}

// The socket files that the address names, one for each of its entries that is one
// ("unix:path=/run/dbus/system_bus_socket"); `onlyFiles` tells whether every entry
// is such a file (the others, an abstract name or a host, have nothing to wait for).
std::vector<std::string> socketPaths(const std::string& address, bool* onlyFiles) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    std::vector<std::string> paths;
    *onlyFiles = false;
    if (dbus_parse_address(address.c_str(), &entries, &count, &error)) {
        *onlyFiles = count > 0;
        for (int i = 0; i < count; ++i) {
            const char* path = std::strcmp(dbus_address_entry_get_method(entries[i]), "unix") == 0
                                   ? dbus_address_entry_get_value(entries[i], "path")
                                   : nullptr;
            if (path && *path)
                paths.emplace_back(path);
            else
                *onlyFiles = false;
        }
        dbus_address_entries_free(entries);
    }
    dbus_error_free(&error);
    return paths;
}

// What a folder's notices that matter to a socket in it are: something made or
// moved in, a change of its rights, and the folder itself moved or deleted, after
// which the path is walked again.
constexpr uint32_t kFolderNews =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

// Watches the nearest folder of `socket` that exists; false where none could be.
bool watchNearestFolder(int notices, const std::string& socket) {
    std::string folder = socket;
    while (folder.size() > 1) {
        const std::size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        if (::inotify_add_watch(notices, folder.c_str(), kFolderNews) >= 0)
            return true;
        if (folder == ".")
            break;
    }
    return false;
}

// Waits for the next try: false when the listener went meanwhile. Where every
// entry of the address is a socket file and none is there, they are waited for
// through their folders' own notices (the nearest folder of each that exists),
// without a deadline: a machine without a system bus never wakes the thread. A
// socket that is there but refused us, or an entry that names no file, is tried
// again after `pauseMs`, or as soon as a folder changes.
bool waitToRetry(const std::atomic<bool>& stopped, int stop,
                 const std::vector<std::string>& sockets, bool onlyFiles, int pauseMs) {
    bool anyPresent = false;
    for (const std::string& socket : sockets) {
        struct stat st {};
        anyPresent = anyPresent || ::stat(socket.c_str(), &st) == 0;
    }
    const int notices = sockets.empty() ? -1 : ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    bool watchingAll = notices >= 0;
    bool watchingAny = false;
    for (const std::string& socket : sockets) {
        const bool watching = notices >= 0 && watchNearestFolder(notices, socket);
        watchingAll = watchingAll && watching;
        watchingAny = watchingAny || watching;
    }
    const int timeoutMs = onlyFiles && !anyPresent && watchingAll ? -1 : pauseMs;
    pollfd fds[2] = {{stop, POLLIN, 0}, {watchingAny ? notices : -1, POLLIN, 0}};
    int n = 0;
    do
        n = ::poll(fds, 2, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (notices >= 0)
        ::close(notices);
    return !stopped && !(fds[0].revents & POLLIN);
}

} // namespace

ResumeListener::ResumeListener(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>(this)) {
    std::thread([shared = m_shared, listener = this] {
        // Named, so that a look at the program's threads tells which one this is.
        ::pthread_setname_np(::pthread_self(), "resume");
        // The answer runs only while the listener is there to take it.
        auto resume = [&shared, listener] {
            shared->answers.post([listener] { emit listener->resumed(); });
        };
        const std::string address = systemBusAddress();
        bool onlyFiles = false;
        const std::vector<std::string> sockets = socketPaths(address, &onlyFiles);
        BusRetry retry(Timings::kSystemBusRetryFirstMs, Timings::kSystemBusRetryLongestMs);
        while (!shared->stopped) {
            const int pauseMs =
                retry.after(listenOnce(shared->stopped, shared->stop, address, resume));
            if (!waitToRetry(shared->stopped, shared->stop, sockets, onlyFiles, pauseMs))
                break;
        }
    }).detach();
}

ResumeListener::~ResumeListener() {
    m_shared->answers.close();
    m_shared->stopped = true;
    // Wakes the thread wherever it waits; it ends at once.
    const std::uint64_t one = 1;
    if (m_shared->stop >= 0) [[maybe_unused]]
        const ssize_t n = ::write(m_shared->stop, &one, sizeof one);
}
