// The settings table walked row by row, so that a row added to it is tested with the
// others: its name and default fit, each end of what it may hold survives a save and a
// load, and an optional row reads as its default, without a box, when its value is
// missing, out of range or of another type.
#include "configstore.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "registry.h"
#include "settingstable.h"
#include "storefixture.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace platform;
using namespace settings;

Q_DECLARE_METATYPE(settings::SettingValue)

namespace {

const SettingsContext Context{QStringLiteral("/home/ann/Music/")};

QString describe(const SettingValue &value)
{
    switch (SettingType(value.index())) {
    case SettingType::Bool:
        return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
    case SettingType::Integer:
        return QString::number(std::get<int32_t>(value));
    case SettingType::String:
        return QLatin1Char('"') + std::get<QString>(value) + QLatin1Char('"');
    }
    return QString();
}

// Every row of the record, so that a comparison shows each of them.
QString describe(const TKonfig &konfig)
{
    QStringList rows;
    for (const Setting &setting : SettingsTable())
        rows << setting.name + QLatin1Char('=') + describe(setting.value(konfig));
    return rows.join(QLatin1Char(' '));
}

// Values the row may hold and must keep: both ends of its range, a text with the
// characters the store escapes and one it encodes.
QList<SettingValue> samplesOf(const Setting &setting)
{
    switch (setting.type()) {
    case SettingType::Bool:
        return {true, false};
    case SettingType::Integer:
        return {setting.low, setting.high};
    case SettingType::String:
        return {QStringLiteral("/in \"quotes\" \\ and \u00e9/")};
    }
    return {};
}

// A value of the row's type other than `value`.
SettingValue otherThan(const Setting &setting, const SettingValue &value)
{
    switch (setting.type()) {
    case SettingType::Bool:
        return !std::get<bool>(value);
    case SettingType::Integer:
        return std::get<int32_t>(value) == setting.low ? setting.high : setting.low;
    case SettingType::String:
        return std::get<QString>(value) + QStringLiteral("x");
    }
    return value;
}

}  // namespace

class TestSettingsTable : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MessageBoxRecorder> boxes_;
    QObject owner_;

    static QString storePath() { return RegistryFile::defaultPath(); }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
        boxes_ = std::make_unique<MessageBoxRecorder>();
        Konfig = DefaultKonfig(Context);
    }

    void cleanup()
    {
        boxes_.reset();
        dir_.reset();
    }

    // Names are unique as the store compares them (without regard to case) and leave
    // "Version" to the store; a default has the row's type, lies in its range and is the
    // one a new record holds (but a default from the context).
    void rowsFit()
    {
        QSet<QString> names{QStringLiteral("version")};
        const TKonfig fresh;
        for (const Setting &setting : SettingsTable()) {
            QVERIFY2(!names.contains(setting.name.toLower()), qPrintable(setting.name));
            names.insert(setting.name.toLower());
            const SettingValue byDefault = setting.defaultValue(Context);
            QCOMPARE(byDefault.index(), setting.field.index());
            QCOMPARE(describe(setting.value(DefaultKonfig(Context))), describe(byDefault));
            if (setting.contextDefault)
                continue;
            QCOMPARE(describe(setting.value(fresh)), describe(byDefault));
            if (setting.type() == SettingType::Integer)
                QCOMPARE(setting.validOrDefault(std::get<int32_t>(byDefault)), std::get<int32_t>(byDefault));
        }
    }

    // The switch for MP3 files in added folders: a flag (DWORD 0 or 1), off by default, an
    // optional row after the others, so that an entry written before it reads as off. The
    // tests that walk the table store and load it like every row.
    void addMp3InFoldersRow()
    {
        const Setting &row = SettingOf(&TKonfig::AddMp3InFolders);
        QCOMPARE(row.name, QStringLiteral("AddMp3InFolders"));
        QCOMPARE(row.type(), SettingType::Bool);
        QCOMPARE(row.presence, Presence::Optional);
        QCOMPARE(describe(row.defaultValue(Context)), QStringLiteral("false"));
        QCOMPARE(row.low, 0);
        QCOMPARE(row.high, 1);
        QVERIFY(&row > &SettingOf(&TKonfig::OutputBesideInput));
    }

    // Errors reported in the list instead of a box each: a flag (DWORD 0 or 1), off by
    // default (one box per failed file), optional and after ReplayGain, so that an entry
    // written before it reads as off.
    void errorsInListRow()
    {
        const Setting &row = SettingOf(&TKonfig::ErrorsInList);
        QCOMPARE(row.name, QStringLiteral("ErrorsInList"));
        QCOMPARE(row.type(), SettingType::Bool);
        QCOMPARE(row.presence, Presence::Optional);
        QCOMPARE(describe(row.defaultValue(Context)), QStringLiteral("false"));
        QCOMPARE(row.low, 0);
        QCOMPARE(row.high, 1);
        QVERIFY(&row > &SettingOf(&TKonfig::ReplayGain));
        QCOMPARE(TKonfig().ErrorsInList, false);
    }

    // ReplayGain: a DWORD from 0 (none) to 2 (track and album), 0 by default so that an MP3
    // file stays the library's bytes unless asked, an optional row (an entry written before
    // it reads as off).
    void replayGainRow()
    {
        const Setting &row = SettingOf(&TKonfig::ReplayGain);
        QCOMPARE(row.name, QStringLiteral("ReplayGain"));
        QCOMPARE(row.type(), SettingType::Integer);
        QCOMPARE(row.presence, Presence::Optional);
        QCOMPARE(describe(row.defaultValue(Context)), QStringLiteral("0"));
        QCOMPARE(row.low, 0);
        QCOMPARE(row.high, 2);
        QCOMPARE(row.validOrDefault(2), 2);
        QCOMPARE(row.validOrDefault(3), 0);
        QCOMPARE(row.validOrDefault(-1), 0);
    }

    // The switch for the cover picture: a flag (DWORD 0 or 1), on by default, an optional
    // row, so that an entry written before it reads as on, as WriteTags' row is. The tests
    // that walk the table store and load it like every row.
    void writeCoverRow()
    {
        const Setting &row = SettingOf(&TKonfig::WriteCover);
        const Setting &tags = SettingOf(&TKonfig::WriteTags);
        QCOMPARE(row.name, QStringLiteral("WriteCover"));
        QCOMPARE(row.type(), SettingType::Bool);
        QCOMPARE(row.presence, Presence::Optional);
        QCOMPARE(describe(row.defaultValue(Context)), QStringLiteral("true"));
        QCOMPARE(row.type(), tags.type());
        QCOMPARE(row.presence, tags.presence);
        QCOMPARE(describe(row.defaultValue(Context)), describe(tags.defaultValue(Context)));
        QCOMPARE(row.low, tags.low);
        QCOMPARE(row.high, tags.high);
        QVERIFY(&row > &tags);
    }

    // The value is stored with the row's type (a bool as the DWORD 1 or 0), and a load
    // reads it back into its field; the other rows keep theirs.
    void roundTrip_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<SettingValue>("sample");
        for (int row = 0; row < int(SettingsTable().size()); ++row) {
            const Setting &setting = SettingsTable()[size_t(row)];
            for (const SettingValue &sample : samplesOf(setting))
                QTest::addRow("%s = %s", qPrintable(setting.name), qPrintable(describe(sample))) << row << sample;
        }
    }

    void roundTrip()
    {
        QFETCH(int, row);
        QFETCH(SettingValue, sample);
        const Setting &setting = SettingsTable()[size_t(row)];
        setting.setValue(Konfig, sample);
        const TKonfig saved = Konfig;
        QVERIFY(SaveConfig(&owner_));
        {
            Registry registry;
            QVERIFY(registry.openKey(ConfigKey, false));
            if (setting.type() == SettingType::String)
                QCOMPARE(registry.readString(setting.name), std::get<QString>(sample));
            else if (setting.type() == SettingType::Bool)
                QCOMPARE(registry.readInteger(setting.name), std::get<bool>(sample) ? 1 : 0);
            else
                QCOMPARE(registry.readInteger(setting.name), std::get<int32_t>(sample));
        }

        setting.setValue(Konfig, otherThan(setting, sample));
        QVERIFY(LoadConfig(&owner_));
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), describe(saved));
    }

    void optionalReadsAsDefault_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("stored");  // "missing", "below", "above", "other type"
        for (int row = 0; row < int(SettingsTable().size()); ++row) {
            const Setting &setting = SettingsTable()[size_t(row)];
            if (setting.presence != Presence::Optional)
                continue;
            QStringList cases{QStringLiteral("missing"), QStringLiteral("other type")};
            if (setting.type() != SettingType::String && setting.low != Setting::Lowest)
                cases << QStringLiteral("below");
            if (setting.type() != SettingType::String && setting.high != Setting::Highest)
                cases << QStringLiteral("above");
            if (setting.type() == SettingType::String)
                cases << QStringLiteral("empty");
            for (const QString &stored : cases)
                QTest::addRow("%s %s", qPrintable(setting.name), qPrintable(stored)) << row << stored;
        }
    }

    void optionalReadsAsDefault()
    {
        QFETCH(int, row);
        QFETCH(QString, stored);
        const Setting &setting = SettingsTable()[size_t(row)];
        QVERIFY(SaveConfig(&owner_));
        if (stored == QLatin1String("missing")) {
            QByteArray bytes = storefixture::readAll(storePath());
            const qsizetype line = bytes.indexOf("\n\"" + setting.name.toUtf8() + "\"=");
            QVERIFY(line >= 0);
            bytes.remove(line + 1, bytes.indexOf('\n', line + 1) - line);
            storefixture::writeAll(storePath(), bytes);
        } else {
            Registry registry;
            QVERIFY(registry.openKey(ConfigKey, false));
            if (stored == QLatin1String("below"))
                registry.writeInteger(setting.name, setting.low - 1);
            else if (stored == QLatin1String("above"))
                registry.writeInteger(setting.name, setting.high + 1);
            else if (stored == QLatin1String("empty"))
                registry.writeString(setting.name, QString());
            else if (setting.type() == SettingType::String)
                registry.writeInteger(setting.name, 1);
            else
                registry.writeString(setting.name, QStringLiteral("1"));
        }

        setting.setValue(Konfig, otherThan(setting, setting.defaultValue(Context)));
        QVERIFY(LoadConfig(&owner_));
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), describe(DefaultKonfig(Context)));
    }
};

QTEST_GUILESS_MAIN(TestSettingsTable)
#include "tst_settings_table.moc"
