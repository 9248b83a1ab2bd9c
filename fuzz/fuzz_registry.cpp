// Fuzz target: the registry store's REGEDIT4 file — parse, render and parse again to the
// same contents; the settings' writes on top of whatever the file held; and the typed
// reads and writes of the wrapper on a file holding the input.
#include "file.h"
#include "fuzzsupport.h"
#include "registry.h"

#include <QFile>
#include <QStringDecoder>

using namespace platform;

namespace {

const QString KeyPath = QStringLiteral("Software\\Tavrix-Software\\Sorvane MP3");
const QString FullKeyPath = QStringLiteral("HKEY_CURRENT_USER\\") + KeyPath;
const QString ValueNames[] = {
    QStringLiteral("Version"), QStringLiteral("Private"), QStringLiteral("Copyright"),
    QStringLiteral("Original"), QStringLiteral("ExistAction"), QStringLiteral("Bitrate"),
    QStringLiteral("OutputDir"), QStringLiteral("LastOpenDir"),
};

// A stored name as the program would pass it: the text of its bytes, a leading U+FEFF
// included.
QString Text(const QByteArray &utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

std::vector<QByteArray> Seeds()
{
    // The first byte chooses what is done beside the parse (bit 0: the file operations,
    // bit 1: a string write, bit 2: an integer write); the rest is the file.
    const QByteArray settings =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\n"
        "\"Version\"=\"1.10\"\n\"Private\"=dword:00000000\n\"Copyright\"=dword:00000001\n"
        "\"Original\"=dword:ffffffff\n\"ExistAction\"=dword:00000002\n\"Bitrate\"=dword:000000a0\n"
        "\"OutputDir\"=\"/home/ann/Music/\"\n\"LastOpenDir\"=hex(2):2f,74,6d,70,2f,00\n";
    const QByteArray exported =
        "\xEF\xBB\xBFREGEDIT4\r\n\r\n; exported\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "@=\"default \\\"quoted\\\" \\\\ path\"\r\n\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n"
        "  10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,\\\r\n"
        "  29,2a\r\n\"Multi\"=hex(7):61,00,62,00,00\r\n\"Odd\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\"Short\"=hex(4):01,02\r\n\r\n[hkey_current_user\\software\\tavrix-software\\sorvane mp3]\r\n"
        "\"VERSION\"=\"0.0\"\r\n\"bitrate\"=\"128\"\r\n";
    const QByteArray imports =
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n[HKEY_CURRENT_USER\\A\\B\\]\n\"y\"=\"\"\n"
        "[-HKEY_CURRENT_USER\\A]\n\"z\"=dword:2\n[HKEY_CURRENT_USER\\C]\n\"x\"=-\n\"w\"=hex:\n"
        "\"v\"  =  hex(2): 41 , 42 ,\n";
    return {
        "\x07" + settings,
        "\x03" + exported,
        "\x05" + imports,
        "\x01" + settings.left(settings.size() / 2),
        "\x07REGEDIT5\n",
        QByteArray("\x01", 1),
    };
}

bool SameDocument(const RegDocument &a, const RegDocument &b)
{
    if (a.keys.size() != b.keys.size())
        return false;
    for (qsizetype k = 0; k < a.keys.size(); ++k) {
        const RegKey &x = a.keys[k];
        const RegKey &y = b.keys[k];
        if (x.path != y.path || x.values.size() != y.values.size())
            return false;
        for (qsizetype v = 0; v < x.values.size(); ++v) {
            if (x.values[v].name != y.values[v].name || x.values[v].type != y.values[v].type
                || x.values[v].data != y.values[v].data)
                return false;
        }
    }
    return true;
}

// Rendering loses nothing: the text parses again to the same contents and renders the same.
void CheckRoundTrip(const RegDocument &doc)
{
    const QByteArray text = doc.render();
    const std::optional<RegDocument> again = RegDocument::parse(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(SameDocument(doc, *again));
    FUZZ_CHECK(again->render() == text);
}

void CheckLookUps(const RegDocument &doc)
{
    for (const RegKey &key : doc.keys) {
        const QString path = Text(key.path);
        FUZZ_CHECK(doc.keyExists(path));
        FUZZ_CHECK(doc.findKey(path) == &key);
        for (const RegValue &value : key.values) {
            // Names are unique in a key: a look-up by a value's own name finds that value.
            FUZZ_CHECK(doc.findValue(path, Text(value.name)) == &value);
        }
    }
}

// What the settings write, with data from the input, over what the file held.
void CheckSettingsWrite(RegDocument doc, fuzz::Input &in)
{
    const RegDocument before = doc;
    QList<QByteArray> written;
    for (const QString &name : ValueNames) {
        const bool isString = in.flag();
        const QByteArray data = isString ? in.bytes(in.u8() % 40) + '\0' : in.bytes(4).leftJustified(4, '\0');
        doc.setValue(FullKeyPath, name, isString ? regtype::Sz : regtype::Dword, data);
        written.append(data);
    }
    const std::optional<RegDocument> again = RegDocument::parse(doc.render());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(SameDocument(doc, *again));
    for (int i = 0; i < 8; ++i) {
        const RegValue *value = again->findValue(FullKeyPath, ValueNames[i]);
        FUZZ_CHECK(value && value->data == written[i]);
    }
    // Every other key is kept as it was, in its place.
    int other = 0;
    for (const RegKey &key : before.keys) {
        if (Text(key.path).compare(FullKeyPath, Qt::CaseInsensitive) == 0)
            continue;
        while (Text(again->keys[other].path).compare(FullKeyPath, Qt::CaseInsensitive) == 0)
            ++other;
        FUZZ_CHECK(again->keys[other].path == key.path);
        FUZZ_CHECK(again->keys[other].values.size() == key.values.size());
        ++other;
    }
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The typed wrapper on a file holding the input, against the parsed contents.
void CheckRegistryFile(const QByteArray &bytes, const std::optional<RegDocument> &doc, uint8_t ops,
                       fuzz::Input &in)
{
    const QString path = fuzz::ScratchFolder() + QStringLiteral("/Sorvane MP3.reg");
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    Registry reg(path);
    const bool exists = doc && doc->keyExists(FullKeyPath);
    FUZZ_CHECK(reg.keyExists(KeyPath) == exists);
    FUZZ_CHECK(reg.openKey(KeyPath, false) == exists);
    if (exists) {
        for (const QString &name : ValueNames) {
            const RegValue *value = doc->findValue(FullKeyPath, name);
            try {
                const QString text = reg.readString(name);
                FUZZ_CHECK(!value || value->data.isEmpty() || value->type == regtype::Sz
                           || value->type == regtype::ExpandSz);
                FUZZ_CHECK(!text.contains(QChar(0)));
            } catch (const RegistryError &e) {
                FUZZ_CHECK(value && value->type != regtype::Sz && value->type != regtype::ExpandSz);
                FUZZ_CHECK(e.valueName() == name);
            }
            try {
                reg.readInteger(name);
                FUZZ_CHECK(value && value->type == regtype::Dword && value->data.size() <= 4);
            } catch (const RegistryError &e) {
                FUZZ_CHECK(!value || value->type != regtype::Dword || value->data.size() > 4);
                FUZZ_CHECK(e.valueName() == name);
            }
        }
    }
    if (!(ops & 6))
        return;

    // Writes keep whatever else the file held; a file that does not parse is kept aside.
    FUZZ_CHECK(reg.openKey(KeyPath, true));
    const QString text = QString::fromUtf8(in.bytes(in.u8() % 64));
    const int32_t number = int32_t(in.u32());
    if (ops & 2)
        reg.writeString(QStringLiteral("OutputDir"), text);
    if (ops & 4)
        reg.writeInteger(QStringLiteral("Bitrate"), number);
    const std::optional<RegDocument> now = RegDocument::parse(ReadFile(path));
    FUZZ_CHECK(now.has_value());
    if (ops & 2)
        FUZZ_CHECK(reg.readString(QStringLiteral("OutputDir")) == text.left(text.indexOf(QChar(0))));
    if (ops & 4)
        FUZZ_CHECK(reg.readInteger(QStringLiteral("Bitrate")) == number);
    if (doc) {
        for (const RegKey &key : doc->keys) {
            const RegKey *kept = now->findKey(Text(key.path));
            FUZZ_CHECK(kept);
            for (const RegValue &value : key.values) {
                const QString name = Text(value.name);
                const bool rewritten = kept == now->findKey(FullKeyPath)
                                       && ((ops & 2 && name.compare(QStringLiteral("OutputDir"), Qt::CaseInsensitive) == 0)
                                           || (ops & 4 && name.compare(QStringLiteral("Bitrate"), Qt::CaseInsensitive) == 0));
                if (rewritten)
                    continue;
                const RegValue *same = now->findValue(Text(key.path), name);
                FUZZ_CHECK(same && same->type == value.type && same->data == value.data);
            }
        }
    } else {
        FUZZ_CHECK(ReadFile(path + QStringLiteral(".broken")) == bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    fuzz::Input in(data, size);
    const uint8_t ops = in.u8();
    const QByteArray bytes = in.rest();
    // The values written are taken from the file's own bytes, read afresh.
    fuzz::Input values(data, size);

    const std::optional<RegDocument> doc = RegDocument::parse(bytes);
    if (doc) {
        CheckRoundTrip(*doc);
        CheckLookUps(*doc);
    }
    CheckSettingsWrite(doc ? *doc : RegDocument(), values);
    if (ops & 1)
        CheckRegistryFile(bytes, doc, ops, values);
    return 0;
}
