/*
 * Moves the settings between the global Konfig and one registry key, with the settings table
 * deciding which values go where. At start-up StartConfig fills Konfig with defaults, has a
 * missing entry created and then loads the entry over those defaults. SaveConfig writes the
 * version first and the table's rows after it. ReadConfigQuietly walks the same rows but fills a
 * record of its own, so it changes neither Konfig nor the store. No Registry object is kept
 * between calls.
 */
#include "configstore.h"

#include "konfig.h"
#include "messagebox.h"
#include "programtitle.h"
#include "registry.h"
#include "settingstable.h"

namespace settings {

const QString ConfigKey = QStringLiteral("Software\\Tavrix-Software\\Sorvane MP3");

namespace {

void showError(QObject *owner, const QString &text)
{
    platform::MessageBox(owner, text, platform::ProgramTitle(), platform::MsgIcon::Error);
}

}  // namespace

void InitConfig(QObject *owner, const SettingsContext &context)
{
    Konfig = DefaultKonfig(context);

    bool rewrite = false;
    {
        // The block ends this object before SaveConfig opens the key for writing through one of
        // its own.
        platform::Registry registry;
        registry.beginReads();  // one read of the file for the look at the entry
        rewrite = !registry.keyExists(ConfigKey);
        // An entry that exists but cannot be opened leaves rewrite false, so it is not replaced by
        // defaults.
        if (!rewrite && registry.openKey(ConfigKey, false)) {
            rewrite = registry.readString(QStringLiteral("Version")) == QLatin1String("0.0");
            registry.closeKey();
        }
    }
    if (rewrite && !SaveConfig(owner))
        showError(owner, QStringLiteral("Unable to create new configuration entry in the registry."));
}

bool LoadConfig(QObject *owner)
{
    platform::Registry registry;
    registry.beginReads();  // every value from one read of the file
    if (!registry.openKey(ConfigKey, false))
        return false;
    const QString version = registry.readString(QStringLiteral("Version"));
    // Another version only warns; the rows are read all the same. The two-argument arg fills both
    // places in one pass, so a percent sign in the stored version is not taken for a place marker.
    if (version != ConfigVersion) {
        platform::MessageBox(owner,
                             QStringLiteral("This version of SorvaneMP3 is unable to read the available "
                                            "configuration data.You are using SorvaneMP3 %1, to use your "
                                            "settings, you need SorvaneMP3 %2.")
                                 .arg(ConfigVersion, version),
                             platform::ProgramTitle(), platform::MsgIcon::Warning);
    }
    // Straight into the record: after a failing read the fields before it keep what was read.
    for (const Setting &setting : SettingsTable())
        setting.load(registry, Konfig);
    registry.closeKey();
    return true;
}

bool SaveConfig(QObject *owner)
{
    // Stays false only when the key cannot be opened; a failing write raises past the box below.
    bool saved = false;
    {
        platform::Registry registry;
        if (registry.openKey(ConfigKey, true)) {
            // Stored in one change of the file; a value that cannot be set is still
            // named, with the values before it written.
            registry.beginWrites();
            registry.writeString(QStringLiteral("Version"), ConfigVersion);
            for (const Setting &setting : SettingsTable())
                setting.save(registry, Konfig);
            registry.commitWrites();
            registry.closeKey();
            saved = true;
        }
    }
    if (!saved)
        showError(owner, QStringLiteral("Error saving configuration data."));
    return saved;
}

// `problem` may be null. It is written only when there is something to tell, so a caller should
// pass in an empty string. A read that fails after a version mismatch replaces the version
// message.
TKonfig ReadConfigQuietly(const SettingsContext &context, QString *problem)
{
    const TKonfig defaults = DefaultKonfig(context);
    try {
        platform::Registry registry;
        registry.beginReads();
        if (!registry.keyExists(ConfigKey))
            return defaults;
        if (!registry.openKey(ConfigKey, false)) {
            if (problem)
                *problem = QStringLiteral("the settings cannot be opened; the defaults are used");
            return defaults;
        }
        const QString version = registry.readString(QStringLiteral("Version"));
        if (version != ConfigVersion && problem)
            *problem = QStringLiteral("the settings are of version %1, not %2; they are read as they are")
                           .arg(version, ConfigVersion);
        // Filled apart from `defaults`, so a row that raises half-way gives back pure defaults,
        // not a mixture as LoadConfig leaves in Konfig.
        TKonfig read = defaults;
        for (const Setting &setting : SettingsTable())
            setting.load(registry, read);
        return read;
    } catch (const platform::RegistryError &error) {
        if (problem)
            *problem = QStringLiteral("the settings cannot be read (%1); the defaults are used").arg(error.text());
    } catch (const std::exception &error) {
        if (problem)
            *problem = QStringLiteral("the settings cannot be read (%1); the defaults are used")
                           .arg(QString::fromLocal8Bit(error.what()));
    }
    return defaults;
}

// InitConfig must come first: run later, it would put the defaults over the loaded values.
void StartConfig(QObject *owner, const SettingsContext &context)
{
    InitConfig(owner, context);
    if (!LoadConfig(owner))
        showError(owner, QStringLiteral("Error loading configuration data."));
}

}  // namespace settings
