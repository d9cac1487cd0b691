#include "ResumeListener.h"

#include "AnswerChannel.h"
#include "ResumeFilter.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// What the thread and the object share: the way back, and the thread's stop.
struct ResumeListener::Shared {
    explicit Shared(ResumeListener* listener) : answers(listener) {}
    AnswerChannel answers;
    std::atomic<bool> stopped{false};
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

// Connects, follows the login manager until the bus goes or the object does, and
// closes. `resume` is called for every resume that counts.
template <typename Resume> void listenOnce(const std::atomic<bool>& stopped, const Resume& resume) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(systemBusAddress().c_str(), &error);
    dbus_error_free(&error);
    if (!c)
        return;
    // A bus that goes ends this connection, never the program.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    auto close = [c] {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    };
    DBusMessage* hello = callBus(c, "Hello", nullptr);
    if (!hello) {
        close();
        return;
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
            return;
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
    // Short waits, so that the thread sees soon that it is no longer wanted.
    while (!stopped && dbus_connection_read_write(c, 250)) {
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            const char* sender = dbus_message_get_sender(m);
            if (sender && dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
                const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
                if (stringArgs(m, &name, &oldOwner, &newOwner))
                    filter.ownerChanged(sender, name, newOwner);
            } else if (sender &&
                       dbus_message_is_signal(m, "org.freedesktop.login1.Manager",
                                              "PrepareForSleep") &&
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
            dbus_message_unref(m);
        }
    }
    close();
}

} // namespace

ResumeListener::ResumeListener(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>(this)) {
    std::thread([shared = m_shared, listener = this] {
        // The answer runs only while the listener is there to take it.
        auto resume = [&shared, listener] {
            shared->answers.post([listener] { emit listener->resumed(); });
        };
        // A bus that is not there yet, or went, is tried again, less and less often.
        int pauseMs = 1000;
        while (!shared->stopped) {
            listenOnce(shared->stopped, resume);
            for (int waited = 0; waited < pauseMs && !shared->stopped; waited += 100)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pauseMs = std::min(pauseMs * 2, 60000);
        }
    }).detach();
}

ResumeListener::~ResumeListener() {
    m_shared->answers.close();
    m_shared->stopped = true;
}
