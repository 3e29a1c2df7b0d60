#include "platform/Battery.h"

#include <gio/gio.h>

#include <memory>

namespace tolvan {
namespace {

// The daemon's summary of every power source the machine runs on.
constexpr const char* kService = "org.freedesktop.UPower";
constexpr const char* kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";
constexpr int kTimeoutMs = 500;

// UPower's device types and states.
constexpr guint32 kTypeBattery = 2;
constexpr guint32 kStateCharging = 1;
constexpr guint32 kStateFullyCharged = 4;
constexpr guint32 kStatePendingCharge = 5;

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct UnrefVariant {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

std::optional<Battery::State> Battery::read()
{
    GError* rawError = nullptr;
    std::unique_ptr<GDBusConnection, UnrefObject> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &rawError));
    std::unique_ptr<GError, FreeError> error(rawError);
    if (!bus)
        return std::nullopt;
    rawError = nullptr;
    std::unique_ptr<GVariant, UnrefVariant> reply(g_dbus_connection_call_sync(
        bus.get(), kService, kDisplayDevice, "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", kDeviceInterface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs,
        nullptr, &rawError));
    error.reset(rawError);
    if (!reply)
        return std::nullopt;
    std::unique_ptr<GVariant, UnrefVariant> properties(g_variant_get_child_value(reply.get(), 0));
    gboolean present = FALSE;
    guint32 type = 0;
    guint32 state = 0;
    double percentage = 0;
    if (!g_variant_lookup(properties.get(), "IsPresent", "b", &present)
        || !g_variant_lookup(properties.get(), "Type", "u", &type)
        || !g_variant_lookup(properties.get(), "Percentage", "d", &percentage))
        return std::nullopt;
    g_variant_lookup(properties.get(), "State", "u", &state);
    // A desktop's display device is present but of another type (or of none).
    if (!present || type != kTypeBattery)
        return std::nullopt;
    State battery;
    battery.level = percentage < 0 ? 0 : percentage > 100 ? 100 : percentage;
    battery.isCharging = state == kStateCharging || state == kStateFullyCharged || state == kStatePendingCharge;
    return battery;
}

} // namespace tolvan
