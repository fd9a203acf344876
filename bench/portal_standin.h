#pragma once
// A Settings portal stand-in for the start benchmark, on the benchmark's private session bus:
// as a portal the bus has to start, it answers each caller's first call only after a delay, later
// ones at once. It knows the colour scheme (no preference) and answers "not found" for other keys.
// Runs on a GLib main-context thread of its own while it lives.

#include <gio/gio.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

class PortalStandIn {
public:
  PortalStandIn(std::string const& address, std::chrono::milliseconds first_delay)
      : delay_(first_delay) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, &ready] { run(address, ready); });
    if (!started.get()) {
      thread_.join();
      throw std::runtime_error("the portal stand-in could not take its name");
    }
  }
  ~PortalStandIn() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  PortalStandIn(PortalStandIn const&) = delete;
  PortalStandIn& operator=(PortalStandIn const&) = delete;

private:
  static constexpr char XML[] =
      "<node><interface name='org.freedesktop.portal.Settings'>"
      "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method>"
      "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method>"
      "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
      "</interface></node>";

  static void answer(GDBusMethodInvocation* invocation) {
    char const* ns = nullptr;
    char const* key = nullptr;
    g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&s&s)", &ns, &key);
    if (std::string(ns) == "org.freedesktop.appearance" && std::string(key) == "color-scheme") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(v)", g_variant_new_uint32(0)));
    } else {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
    }
  }

  static void on_call(GDBusConnection*, char const* sender, char const*, char const*, char const*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* self = static_cast<PortalStandIn*>(user_data);
    if (!self->callers_.insert(sender != nullptr ? sender : "").second) {
      answer(invocation);
      return;
    }
    auto const ms = static_cast<guint>(self->delay_.count());
    GSource* later = g_timeout_source_new(ms);
    g_source_set_callback(
        later,
        [](gpointer data) -> gboolean {
          answer(static_cast<GDBusMethodInvocation*>(data));
          return G_SOURCE_REMOVE;
        },
        invocation, nullptr);
    g_source_attach(later, self->context_);
    g_source_unref(later);
  }

  void run(std::string const& address, std::promise<bool>& ready) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, nullptr);
    bool ok = connection != nullptr && node != nullptr;
    if (ok) {
      static GDBusInterfaceVTable const vtable = {&PortalStandIn::on_call, nullptr, nullptr, {}};
      ok = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                             node->interfaces[0], &vtable, this, nullptr,
                                             nullptr) != 0;
    }
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      guint32 result = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      ok = result == 1; // the primary owner
    }
    ready.set_value(ok);
    if (ok) {
      g_main_loop_run(loop_);
    }
    if (node != nullptr) {
      g_dbus_node_info_unref(node);
    }
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::chrono::milliseconds delay_;
  std::set<std::string> callers_; // whose first call was answered (late)
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

} // namespace bench
