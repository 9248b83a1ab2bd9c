/*
 * Builds an output's relative path from a pattern. walkPattern splits the pattern into plain text
 * and fields; OutputRelativePath gathers both into a list of parts, starting a new part at each
 * "/" that makes a folder, then fits and cuts each part by itself. Because fitting comes after the
 * fields are filled in, a "/" inside a tag turns into "_" and makes no folder. PatternReadsTags
 * uses the same walk, so the two agree on what is a field.
 */
#include "outputnaming.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace naming {

namespace {

const QString Extension = QStringLiteral(".mp3");
// Room for the name before its extension.
constexpr int MaxStemBytes = MaxNameBytes - 4;

enum class Field { Name, Folder, Artist, Album, Title, Track, Year, Genre, None };

// Compares the whole name: "{ARTIST}" is a field, but "{ artist }" is not, since blanks inside the
// braces are not trimmed.
Field fieldNamed(const QString &name)
{
    static const QList<QPair<QString, Field>> fields = {
        {QStringLiteral("name"), Field::Name},     {QStringLiteral("folder"), Field::Folder},
        {QStringLiteral("artist"), Field::Artist}, {QStringLiteral("album"), Field::Album},
        {QStringLiteral("title"), Field::Title},   {QStringLiteral("track"), Field::Track},
        {QStringLiteral("year"), Field::Year},     {QStringLiteral("genre"), Field::Genre},
    };
    for (const auto &[fieldName, field] : fields) {
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    }
    return Field::None;
}

// None is excluded because an unknown "{foo}" is kept as text and needs no tags.
bool isTagField(Field field)
{
    return field != Field::Name && field != Field::Folder && field != Field::None;
}

// Calls `literal(text)` for the pattern's text between fields and `field(kind, raw)` for
// each field, in order.
template <typename Literal, typename OnField>
void walkPattern(const QString &pattern, Literal literal, OnField field)
{
    qsizetype from = 0;
    while (from < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open + 1);
        // Without a complete pair of braces ahead, the rest is text: "x{name" comes out as it
        // stands.
        if (close < 0) {
            literal(pattern.mid(from));
            return;
        }
        // A "{" before the closing brace starts the field: "{{name}" keeps its first "{".
        const qsizetype start = pattern.lastIndexOf(QLatin1Char('{'), close);
        // In "a{{name}b" the closing brace is at 7 and start is 2, so the text is "a{", the field
        // is "{name}" and the walk goes on at 8. The text may be empty, as between two adjacent
        // fields.
        literal(pattern.mid(from, start - from));
        const QString raw = pattern.mid(start, close + 1 - start);
        field(fieldNamed(raw.mid(1, raw.size() - 2)), raw);
        from = close + 1;
    }
}

QString tagOr(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString trackField(const QString &text)
{
    // The digits must be followed by nothing or by a "/": "3 / 12" captures "3", while "3a" does
    // not match and is returned whole.
    static const QRegularExpression number(QStringLiteral("^(\\d+)\\s*(/.*)?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("00");
    const QRegularExpressionMatch match = number.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    QString digits = match.captured(1);
    // Zeros go only while more than two digits remain: "0012" becomes "12" and "000" becomes "00";
    // a single "7" is then padded to "07".
    while (digits.size() > 2 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits.rightJustified(2, QLatin1Char('0'));
}

QString yearField(const QString &text)
{
    // Anchored at the start only: "1999-05-01" gives "1999", and "May 1999" stays whole.
    static const QRegularExpression year(QStringLiteral("^\\d{4}"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("0000");
    const QRegularExpressionMatch match = year.match(trimmed);
    return match.hasMatch() ? match.captured(0) : trimmed;
}

// The input's folder below `addedFrom`, "/" between its parts; empty when it is that
// folder or not inside it.
QString folderField(const QString &inputPath, const QString &addedFrom)
{
    if (addedFrom.isEmpty())
        return QString();
    // Both paths are cleaned first, so that a doubled or closing "/" or a ".." in either does not
    // spoil the comparison of their starts.
    const QString base = QDir::cleanPath(addedFrom);
    const QString folder = QDir::cleanPath(inputPath.section(QLatin1Char('/'), 0, -2));
    // The closing "/" keeps "/music2" from passing as a folder inside "/music"; the root "/"
    // already ends in one. An input directly in the base folder does not match the longer prefix
    // and so gives the empty text.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return folder.startsWith(prefix) ? folder.mid(prefix.size()) : QString();
}

bool unfit(QChar c)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    return forbidden.contains(c) || c.category() == QChar::Other_Control;
}

// The text made fit to stand as one name, not cut.
QString fitName(QString text)
{
    // Replacing comes before trimming, so a tab at either end, being a control character, becomes
    // "_" and is not dropped as a blank.
    for (QChar &c : text) {
        if (unfit(c))
            c = QLatin1Char('_');
    }
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin).isSpace())
        ++begin;
    qsizetype end = text.size();
    // Blanks and dots are dropped in any mix: "Live. . " becomes "Live", and ".." becomes empty.
    while (end > begin && (text.at(end - 1).isSpace() || text.at(end - 1) == QLatin1Char('.')))
        --end;
    text = text.mid(begin, end - begin);
    // Names made of dots alone are already empty here, so this changes names such as ".hidden",
    // which becomes "_hidden".
    if (text.startsWith(QLatin1Char('.')))
        text[0] = QLatin1Char('_');
    return text;
}

// The length of the longest start of `name` made of whole grapheme clusters that takes
// at most `maxBytes` of UTF-8.
qsizetype graphemesFitting(const QString &name, int maxBytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += name.mid(kept, next - kept).toUtf8().size();
        // A cluster that goes over the limit is left out whole. When the first one already does, 0
        // is returned and cutName falls back to code points.
        if (bytes > maxBytes)
            break;
        kept = next;
    }
    return kept;
}

// A fit name cut to at most `maxBytes` of UTF-8 at the end of a character: of a letter
// with its accents (a grapheme cluster), or of a code point when the first such letter
// alone is longer; then without the trailing blanks and dots the cut may have laid bare.
QString cutName(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    qsizetype kept = graphemesFitting(name, maxBytes);
    if (kept == 0) {
        qsizetype bytes = 0;
        while (kept < name.size()) {
            // The two halves of a surrogate pair are measured and kept together, since cutting
            // between them would leave half a character.
            const qsizetype width = name.at(kept).isHighSurrogate() && kept + 1 < name.size() ? 2 : 1;
            bytes += name.mid(kept, width).toUtf8().size();
            if (bytes > maxBytes)
                break;
            kept += width;
        }
    }
    // The cut may end just after a blank or a dot that stood inside the name, so the end is
    // trimmed again. The name was fit before, so this can only shorten it and the limit still
    // holds.
    return fitName(name.left(kept));
}

}  // namespace

QString InputStem(const QString &inputPath)
{
    // Without a "/" lastIndexOf gives -1, so mid starts at 0 and takes the whole text.
    QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString OutputRelativePath(const QString &pattern, const QString &inputPath, const QString &addedFrom,
                           const InputTags &tags)
{
    const QString stem = InputStem(inputPath);
    if (pattern.isEmpty())
        return stem + Extension;

    // Only one extension is taken off, in any letter case: "{title}.MP3" ends in ".mp3", and
    // "a.mp3.mp3" keeps its inner one.
    QString body = pattern;
    if (body.endsWith(Extension, Qt::CaseInsensitive))
        body.chop(Extension.size());

    // The parts between the "/" that make folders; the last is the file's name.
    QStringList parts{QString()};
    // The list starts with one empty part and never shrinks, so last() is valid in both callbacks.
    // With the folder "Live/1999" and track 3, "{folder}/{track}" fills it as "Live", "1999",
    // "03", which gives "Live/1999/03.mp3".
    walkPattern(
        body,
        [&](const QString &text) {
            // split gives at least one piece even for empty text, so first() is valid. The first
            // piece continues the open part and each further one starts a new part.
            const QStringList pieces = text.split(QLatin1Char('/'));
            parts.last() += pieces.first();
            parts += pieces.mid(1);
        },
        [&](Field field, const QString &raw) {
            switch (field) {
            case Field::Name:
                parts.last() += stem;
                break;
            case Field::Folder: {
                const QString folder = folderField(inputPath, addedFrom);
                // The open part stays as it is; in "{folder}/{name}" that leaves an empty first
                // part, which is dropped further down.
                if (folder.isEmpty())
                    break;
                const QStringList pieces = folder.split(QLatin1Char('/'));
                parts.last() += pieces.first();
                parts += pieces.mid(1);
                break;
            }
            case Field::Artist:
                // Tags are added without splitting, unlike the folder: "AC/DC" stays in one part
                // and fitName makes it "AC_DC".
                parts.last() += tagOr(tags.Artist, QStringLiteral("Unknown artist"));
                break;
            case Field::Album:
                parts.last() += tagOr(tags.Album, QStringLiteral("Unknown album"));
                break;
            case Field::Title:
                parts.last() += tagOr(tags.Title, stem);
                break;
            case Field::Track:
                parts.last() += trackField(tags.TrackNumber);
                break;
            case Field::Year:
                parts.last() += yearField(tags.Date);
                break;
            case Field::Genre:
                parts.last() += tagOr(tags.Genre, QStringLiteral("Unknown genre"));
                break;
            case Field::None:
                parts.last() += raw;
                break;
            }
        });

    QStringList path;
    // The last part is the file's name, which has its own fallbacks below. Each folder is fit
    // before it is cut, so that blanks about to be dropped do not count against the limit.
    for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
        const QString folder = cutName(fitName(parts.at(k)), MaxNameBytes);
        if (!folder.isEmpty())
            path << folder;
    }
    QString name = fitName(parts.last());
    // A pattern that ends in "/" leads here, as does a name of blanks or dots. The stem can be
    // empty too: "/wav/.wav" ends as "Untitled".
    if (name.isEmpty())
        name = fitName(stem);
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    // The stem gets at most 251 bytes, so that it and the 4 of ".mp3" stay within 255.
    path << cutName(name, MaxStemBytes) + Extension;
    return path.join(QLatin1Char('/'));
}

bool PatternReadsTags(const QString &pattern)
{
    bool reads = false;
    // Plain text is ignored; a pattern with only {name} and {folder} gives false.
    walkPattern(
        pattern, [](const QString &) {}, [&](Field field, const QString &) { reads = reads || isTagField(field); });
    return reads;
}

}  // namespace naming
