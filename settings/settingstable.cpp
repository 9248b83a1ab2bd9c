/*
 * Describes the stored settings as rows of data and gives each row the means to read, write and
 * default its own field. A row holds a pointer to a TKonfig member in a variant, and the
 * alternative held there decides which registry call is made and which type the default must have.
 * DefaultKonfig applies the rows to a fresh record, while load and save work on a key that the
 * caller has already opened. The table is built once and then shared, unchanged, by its users.
 */
#include "settingstable.h"

#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace settings {

const std::vector<Setting> &SettingsTable()
{
    using P = Presence;
    // Built on the first call and kept until the program ends, so references to rows, such as
    // those SettingOf returns, stay valid. The first seven rows are required: if one raises on
    // loading, the rows after it are not read.
    static const std::vector<Setting> table = {
        Setting::flag("Private", &TKonfig::Private, false, P::Required),
        Setting::flag("Copyright", &TKonfig::Copyright, false, P::Required),
        Setting::flag("Original", &TKonfig::Original, false, P::Required),
        Setting::integer("ExistAction", &TKonfig::ExistAction, 0, P::Required),
        Setting::integer("Bitrate", &TKonfig::Bitrate, 160, P::Required),
        Setting::text("OutputDir", &TKonfig::OutputDir, &SettingsContext::DefaultFolder),
        Setting::text("LastOpenDir", &TKonfig::LastOpenDir, &SettingsContext::DefaultFolder),
        // Entries written before these lack them.
        Setting::integer("Threads", &TKonfig::Threads, 0, P::Optional, 0, MaxThreads),
        Setting::integer("Vbr", &TKonfig::Vbr, -1, P::Optional, -1, 9),
        Setting::flag("InfoFrame", &TKonfig::InfoFrame, false, P::Optional),
        Setting::flag("WriteTags", &TKonfig::WriteTags, true, P::Optional),
        Setting::text("FileNamePattern", &TKonfig::FileNamePattern, QString(), P::Optional),
        Setting::flag("OutputBesideInput", &TKonfig::OutputBesideInput, false, P::Optional),
        Setting::flag("AddMp3InFolders", &TKonfig::AddMp3InFolders, false, P::Optional),
        Setting::flag("WriteCover", &TKonfig::WriteCover, true, P::Optional),
        Setting::integer("ReplayGain", &TKonfig::ReplayGain, 0, P::Optional, 0, 2),
        Setting::integer("WindowWidth", &TKonfig::WindowWidth, 337, P::Optional, 337, 32767),
        Setting::integer("WindowHeight", &TKonfig::WindowHeight, 222, P::Optional, 222, 32767),
        Setting::flag("ErrorsInList", &TKonfig::ErrorsInList, false, P::Optional),
    };
    return table;
}

SettingsContext CurrentSettingsContext()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Qt may name a music folder that does not exist, hence the test on disk as well as for an
    // empty name.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Appended only when lacking: "/home/u/Music" becomes "/home/u/Music/", while a home folder of
    // "/" stays as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return SettingsContext{folder};
}

// The braces fill Setting by position, here and in the other makers, so reordering its members
// means changing all four. The range 0 to 1 is used only when an optional flag is read as an
// integer.
Setting Setting::flag(const char *name, bool TKonfig::*field, bool byDefault, Presence presence)
{
    return Setting{QString::fromLatin1(name), field, presence, byDefault, nullptr, 0, 1};
}

Setting Setting::integer(const char *name, int32_t TKonfig::*field, int32_t byDefault, Presence presence,
                         int32_t low, int32_t high)
{
    return Setting{QString::fromLatin1(name), field, presence, byDefault, nullptr, low, high};
}

Setting Setting::text(const char *name, QString TKonfig::*field, const QString &byDefault, Presence presence)
{
    return Setting{QString::fromLatin1(name), field, presence, byDefault, nullptr, Lowest, Highest};
}

// The empty QString keeps byDefault on the string alternative; defaultValue passes over it because
// contextDefault is set.
Setting Setting::text(const char *name, QString TKonfig::*field, QString SettingsContext::*byDefault)
{
    return Setting{QString::fromLatin1(name), field, Presence::Required, QString(), byDefault, Lowest, Highest};
}

SettingValue Setting::defaultValue(const SettingsContext &context) const
{
    return contextDefault ? SettingValue(context.*contextDefault) : byDefault;
}

SettingValue Setting::value(const TKonfig &konfig) const
{
    return std::visit([&](auto member) { return SettingValue(konfig.*member); }, field);
}

// The value must hold the same type as the field; std::get raises std::bad_variant_access
// otherwise. The reference is stripped because `konfig.*member` is an lvalue, and a variant holds
// no references.
void Setting::setValue(TKonfig &konfig, const SettingValue &value) const
{
    std::visit(
        [&](auto member) {
            using Type = std::remove_reference_t<decltype(konfig.*member)>;
            konfig.*member = std::get<Type>(value);
        },
        field);
}

// Both ends belong to the range. For the "Vbr" row (-1 to 9, default -1), 9 stays 9 and 10 becomes
// -1. Only for integer rows: byDefault of another type makes std::get raise.
int32_t Setting::validOrDefault(int32_t value) const
{
    return value >= low && value <= high ? value : std::get<int32_t>(byDefault);
}

void Setting::load(const platform::Registry &registry, TKonfig &konfig) const
{
    if (presence == Presence::Required) {
        // type() comes from the index of `field`, so the std::get in each case matches only while
        // SettingType and Field list their types in the same order.
        switch (type()) {
        case SettingType::Bool:
            konfig.*std::get<bool TKonfig::*>(field) = registry.readBool(name);
            break;
        case SettingType::Integer:
            konfig.*std::get<int32_t TKonfig::*>(field) = registry.readInteger(name);
            break;
        case SettingType::String:
            konfig.*std::get<QString TKonfig::*>(field) = registry.readString(name);
            break;
        }
        return;
    }
    switch (type()) {
    case SettingType::Bool:
    case SettingType::Integer: {
        const std::optional<int32_t> stored = registry.readIntegerIfPresent(name);
        // The test for presence comes first, as an empty optional must not be dereferenced. A
        // "Threads" of 17 reads as 0, and a "WriteTags" of 2 as its default, true.
        const bool valid = stored && *stored >= low && *stored <= high;
        if (type() == SettingType::Bool)
            konfig.*std::get<bool TKonfig::*>(field) = valid ? *stored == 1 : std::get<bool>(byDefault);
        else
            konfig.*std::get<int32_t TKonfig::*>(field) = valid ? *stored : std::get<int32_t>(byDefault);
        break;
    }
    case SettingType::String: {
        // With the key open, the store raises here only for a value of another type.
        QString stored;
        try {
            stored = registry.readString(name);
        } catch (const platform::RegistryError &) {
        }
        // A caught error leaves `stored` empty, so a value of another type ends at the default
        // just as an empty one does.
        konfig.*std::get<QString TKonfig::*>(field) = stored.isEmpty() ? std::get<QString>(byDefault) : stored;
        break;
    }
    }
}

// Writes the field as it stands; the range is applied on loading. A "Threads" of 20 would be
// stored as 20 and read back as 0.
void Setting::save(platform::Registry &registry, const TKonfig &konfig) const
{
    switch (type()) {
    case SettingType::Bool:
        registry.writeBool(name, konfig.*std::get<bool TKonfig::*>(field));
        break;
    case SettingType::Integer:
        registry.writeInteger(name, konfig.*std::get<int32_t TKonfig::*>(field));
        break;
    case SettingType::String:
        registry.writeString(name, konfig.*std::get<QString TKonfig::*>(field));
        break;
    }
}

const Setting &SettingOf(const Setting::Field &field)
{
    for (const Setting &setting : SettingsTable()) {
        // Variants compare their alternative first and the member pointer after it, so fields of
        // different types never match.
        if (setting.field == field)
            return setting;
    }
    throw std::logic_error("no row of the settings table has this field");
}

TKonfig DefaultKonfig(const SettingsContext &context)
{
    // Starts from the initializers in TKonfig, which remain for a field without a row.
    TKonfig konfig;
    for (const Setting &setting : SettingsTable())
        setting.setValue(konfig, setting.defaultValue(context));
    return konfig;
}

}  // namespace settings
