// The battery read from a stand-in power daemon: a private D-Bus daemon (GTestDBus) stands
// in for the system bus, and a thread of the test owns the daemon's name and answers its
// display device's properties as the row says.

#include "platform/Battery.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace tolvan {
namespace {

const char kIntrospection[] = R"(<node><interface name="org.freedesktop.UPower.Device">
    <property name="IsPresent" type="b" access="read"/>
    <property name="Type" type="u" access="read"/>
    <property name="State" type="u" access="read"/>
    <property name="Percentage" type="d" access="read"/>
</interface></node>)";

// DBUS_NAME_FLAG_ALLOW_REPLACEMENT | DBUS_NAME_FLAG_REPLACE_EXISTING: each row's daemon takes
// the name even while the last one's connection is still closing.
constexpr guint32 kTakeName = 3;

struct DeviceRow {
    const char* what;
    bool present;
    guint32 type;
    guint32 state;
    double percentage;
    bool hasBattery;
    double level;
    bool charging;
};

GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, gpointer data)
{
    const auto* row = static_cast<const DeviceRow*>(data);
    const std::string_view property = name;
    if (property == "IsPresent")
        return g_variant_new_boolean(row->present);
    if (property == "Type")
        return g_variant_new_uint32(row->type);
    if (property == "State")
        return g_variant_new_uint32(row->state);
    return g_variant_new_double(row->percentage);
}

// The stand-in daemon on its own thread and main context, so that a blocking read on the
// test's thread gets its answer.
class PowerDaemon {
public:
    PowerDaemon(const std::string& address, const DeviceRow& row) : row_(row)
    {
        thread_ = std::thread([this, address] { serve(address); });
        while (!ready_)
            std::this_thread::yield();
    }
    ~PowerDaemon()
    {
        g_main_loop_quit(loop_);
        thread_.join();
    }

private:
    void serve(const std::string& address)
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(), GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable table = {nullptr, property, nullptr, {}};
        const guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/UPower/devices/DisplayDevice",
                                                               node->interfaces[0], &table, const_cast<DeviceRow*>(&row_),
                                                               nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                      "RequestName", g_variant_new("(su)", "org.freedesktop.UPower", kTakeName),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
        ready_ = true;
        g_main_loop_run(loop_);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
        g_object_unref(bus);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    const DeviceRow& row_;
    GMainLoop* loop_ = nullptr;
    std::atomic<bool> ready_ {false};
    std::thread thread_;
};

TEST(Battery, NoSystemBusMeansNoBattery)
{
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
    EXPECT_FALSE(Battery::read());
}

TEST(Battery, ReadsThePowerDaemonsDisplayDevice)
{
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    const std::string address = g_test_dbus_get_bus_address(bus);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

    // A bus without the daemon: nothing to ask, and it is not started.
    EXPECT_FALSE(Battery::read());

    const DeviceRow rows[] = {
        {"discharging battery", true, 2, 2, 57.4, true, 57.4, false},
        {"charging battery", true, 2, 1, 80, true, 80, true},
        {"full on the charger", true, 2, 4, 100, true, 100, true},
        {"desktop: a line-power summary", true, 1, 0, 0, false, 0, false},
        {"no battery present", false, 2, 0, 0, false, 0, false},
    };
    for (const DeviceRow& row : rows) {
        const PowerDaemon daemon(address, row);
        const std::optional<Battery::State> battery = Battery::read();
        ASSERT_EQ(battery.has_value(), row.hasBattery) << row.what;
        if (battery) {
            EXPECT_DOUBLE_EQ(battery->level, row.level) << row.what;
            EXPECT_EQ(battery->isCharging, row.charging) << row.what;
        }
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

} // namespace
} // namespace tolvan
