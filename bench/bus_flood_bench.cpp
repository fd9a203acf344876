// A flood of calls on the application's bus name: 10,000 calls queued at once by one caller,
// then one call by another. Frames run back to back (queued calls, tick, replies; no drawing)
// on a private bus. Measures the time frames spend applying calls and how long the other caller
// waits for its answer. Prints "metric NAME VALUE" lines.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "app/maps_app.h"
#include "platform/bus/app_bus.h"
#include "platform/launch/state.h"
#include "sample/sample_data.h"
#include "sdk/sdk_integration.h"
#include "shell/launch_record.h"
#include "shell/maps_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int FLOOD = 10000;
constexpr char PATH[] = "/test/zarn/maps";

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

GDBusConnection* connect(std::string const& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

GVariant* toggle_traffic() {
  return g_variant_new("(s@av@a{sv})", "maps.toggle-traffic",
                       g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
}

bool wait_for(std::atomic<int> const& count, int n) {
  auto const deadline = Clock::now() + std::chrono::seconds(60);
  while (count < n && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return count >= n;
}

} // namespace

int main() {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  std::string const address = g_test_dbus_get_bus_address(bus);
  int status = 1;
  {
    maps::MapsWindow app(maps::build_maps_app(maps::demo_scenario(), maps::sample_road_network(),
                                              maps::offline_tile_cache(), false, false));
    auto state = zarn_ui::State::in_memory();
    zarn_ui::App platform;
    maps::register_maps_action_decoder(platform.action_registry_mut());
    state->attach_registry(&platform.action_registry());
    app.tick(*state);
    std::atomic<int> wakes{0};
    auto started =
        zarn_ui::bus::AppBus::start({maps::APP_ID, address, [&] { ++wakes; }, std::nullopt});
    GDBusConnection* flood = connect(address);
    GDBusConnection* other = connect(address);
    if (!started || !flood || !other) {
      std::fprintf(stderr, "no private bus\n");
      return 1;
    }
    auto& server = **started;
    auto const actions =
        zarn_ui::bus::published_signatures(app, maps::published_action_signatures());

    for (int i = 0; i < FLOOD; ++i) {
      g_dbus_connection_call(flood, maps::APP_ID, PATH, "org.freedesktop.Application",
                             "ActivateAction", toggle_traffic(), nullptr, G_DBUS_CALL_FLAGS_NONE,
                             -1, nullptr, nullptr, nullptr);
    }
    bool const flooded = wait_for(wakes, FLOOD);
    auto answered = std::async(std::launch::async, [&] {
      GVariant* reply = g_dbus_connection_call_sync(
          other, maps::APP_ID, PATH, "org.freedesktop.Application", "ActivateAction",
          toggle_traffic(), nullptr, G_DBUS_CALL_FLAGS_NONE, 120000, nullptr, nullptr);
      if (reply) {
        g_variant_unref(reply);
      }
      return Clock::now();
    });
    bool const queued = wait_for(wakes, FLOOD + 1);
    auto const other_queued = Clock::now();

    std::vector<double> shares; // per frame, the time spent applying calls
    std::size_t applied = 0;
    std::optional<Clock::time_point> other_answered;
    while (applied < FLOOD + 1) {
      auto const t = Clock::now();
      std::size_t const n = server.apply_queued(app, *state, actions, [](std::string const&) {});
      shares.push_back(ms(Clock::now() - t));
      applied += n;
      app.tick(*state);
      server.send_replies(app, *state, actions);
      if (!other_answered &&
          answered.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
        other_answered = answered.get();
      }
      if (n == 0 && !queued) {
        break;
      }
    }
    if (!other_answered) {
      other_answered = answered.get();
    }
    if (flooded && queued) {
      // The 95th percentile: on a busy machine a preempted call stretches single frames.
      std::sort(shares.begin(), shares.end());
      std::printf("metric bus_flood_frame_p95_ms %.3f\n", shares[shares.size() * 95 / 100]);
      std::printf("metric bus_flood_frame_longest_ms %.3f\n", shares.back());
      std::printf("metric bus_flood_frames %zu\n", shares.size());
      std::printf("metric bus_flood_other_caller_ms %.3f\n", ms(*other_answered - other_queued));
      status = 0;
    }
    g_object_unref(flood);
    g_object_unref(other);
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
  return status;
}
