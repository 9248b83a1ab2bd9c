#pragma once
// The table of settings: one row for each stored field of `TKonfig`, with its value name
// in the store, its type, its default, its valid range and how it is read. The defaults,
// the load, the save and the version rewrite of the settings store all walk it in its
// order, which is the order of the stored values. A new setting is one row here (and its
// field in TKonfig, whose initializer agrees with the row's default).
#include "konfig.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

namespace platform { class Registry; }

namespace settings {

// Values a default may be taken from, known only at run time.
struct SettingsContext {
    // Where the MP3 files go and the add-files dialog opens by default, with a trailing
    // "/": the user's music folder when it exists, else the home folder.
    QString DefaultFolder;
};

// The context of this user: the music folder is the one that user-dirs.dirs in the
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) names as XDG_MUSIC_DIR, else
// ~/Music.
SettingsContext CurrentSettingsContext();

// How a stored value is read.
enum class Presence {
    // The store's plain reads: a missing value (but a missing string, which reads as "")
    // or one of another type raises the store's error naming the value. Not checked
    // against the range.
    Required,
    // Missing, of another type or outside the range, it reads as the default without a
    // message. A string cannot be told from a missing one when empty: it reads as the
    // default too.
    Optional,
};

// The store's types: a string, a bool (a DWORD, 1 or 0; read as an optional value only
// 0 and 1 are valid) or a DWORD integer. The index of each in SettingValue and Field.
enum class SettingType { Bool, Integer, String };

using SettingValue = std::variant<bool, int32_t, QString>;

struct Setting {
    using Field = std::variant<bool TKonfig::*, int32_t TKonfig::*, QString TKonfig::*>;

    static constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
    static constexpr int32_t Highest = std::numeric_limits<int32_t>::max();

    // The rows, each kind: a bool (range 0 to 1), an integer (any value unless a range is
    // given), a string with a fixed default, and a required string whose default is taken
    // from the context (a load, which has no context, reads it with the plain read).
    static Setting flag(const char *name, bool TKonfig::*field, bool byDefault, Presence presence);
    static Setting integer(const char *name, int32_t TKonfig::*field, int32_t byDefault, Presence presence,
                           int32_t low = Lowest, int32_t high = Highest);
    static Setting text(const char *name, QString TKonfig::*field, const QString &byDefault, Presence presence);
    static Setting text(const char *name, QString TKonfig::*field, QString SettingsContext::*byDefault);

    QString name;  // the value's name in the store
    Field field;
    Presence presence = Presence::Required;
    SettingValue byDefault;  // unless taken from the context
    QString SettingsContext::*contextDefault = nullptr;
    int32_t low = Lowest;  // the valid range of a bool or an integer
    int32_t high = Highest;

    SettingType type() const { return SettingType(field.index()); }
    SettingValue defaultValue(const SettingsContext &context) const;
    SettingValue value(const TKonfig &konfig) const;
    void setValue(TKonfig &konfig, const SettingValue &value) const;

    // An integer row's value when it lies in the range, else its default.
    int32_t validOrDefault(int32_t value) const;

    // Reads the value from the store's open key into `konfig`; raises as `presence` says.
    void load(const platform::Registry &registry, TKonfig &konfig) const;
    // Writes the field to the store's open key; raises the store's error naming the value.
    void save(platform::Registry &registry, const TKonfig &konfig) const;
};

// The rows in the order of the stored values (after "Version", which is not a setting).
const std::vector<Setting> &SettingsTable();

// The row of a field; raises std::logic_error when no row has it.
const Setting &SettingOf(const Setting::Field &field);

// A record with every row's default, and the defaults of TKonfig for any other field.
TKonfig DefaultKonfig(const SettingsContext &context);

}  // namespace settings
