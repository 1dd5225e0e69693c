/*
 * Turns a dictionary of variants into an XML property list and back. Reading goes down the
 * elements recursively, with readValue and readDictionaryBody calling each other, and one unusable
 * value makes the whole file read as nothing instead of a partial dictionary. Writing mirrors it:
 * writeValue picks the element from the variant's type and recurses into lists and maps. The
 * document is completed in memory before the file is replaced.
 */
#include "Storage/PropertyListFile.h"

#include "Platform/SafeFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
constexpr int kMaxDepth = 64; // a hostile file cannot exhaust the stack

std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth);

// Expects the reader on the start of a dict and takes key and value elements in pairs. A key with
// no value after it, or a value with no key before it, refuses the dictionary; of two equal keys
// the later one wins.
std::optional<QVariant> readDictionaryBody(QXmlStreamReader &xml, int depth)
{
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return std::nullopt;
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement())
            return std::nullopt;
        // Depth grows by one per level: the top dictionary passes 0, so its values are read at 1
        // and those of a dictionary inside it at 2. A value at 65 is refused.
        const std::optional<QVariant> value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        map.insert(key, *value);
    }
    // The loop ends both at the closing tag and on broken XML, and only hasError tells them apart.
    // It also catches an error raised inside a value, such as an element nested in a string, which
    // readValue itself does not check.
    return xml.hasError() ? std::nullopt : std::optional<QVariant>(map);
}

// Reads the element the reader stands on; leaves it on that element's end.
std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    const auto name = xml.name();
    if (name == QLatin1String("string"))
        return QVariant(xml.readElementText());
    if (name == QLatin1String("integer")) {
        bool ok = false;
        // Text that is not a whole number, or one outside 64 signed bits, refuses the file: "42"
        // gives 42, "4x" gives nothing. The result is a qlonglong even where an int was written.
        const qlonglong n = xml.readElementText().trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(n) : std::nullopt;
    }
    if (name == QLatin1String("real")) {
        bool ok = false;
        const double d = xml.readElementText().trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(d) : std::nullopt;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        // Taken before the skip, because name is a view into the reader and may not hold once the
        // reader moves on.
        const bool b = name == QLatin1String("true");
        xml.skipCurrentElement();
        return QVariant(b);
    }
    if (name == QLatin1String("date"))
        return QVariant(QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate));
    if (name == QLatin1String("data"))
        return QVariant(QByteArray::fromBase64(xml.readElementText().toLatin1()));
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            const std::optional<QVariant> item = readValue(xml, depth + 1);
            if (!item)
                return std::nullopt;
            list << *item;
        }
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(list);
    }
    if (name == QLatin1String("dict"))
        return readDictionaryBody(xml, depth);
    // An unknown element is not skipped: it refuses the file, so that no entry goes missing
    // unnoticed.
    return std::nullopt;
}

// A carriage return goes out as a character reference: readers turn a raw CR (and CR LF)
// into LF, and the text would come back changed.
void writeText(QXmlStreamWriter &xml, const QString &name, const QString &text)
{
    if (!text.contains(QLatin1Char('\r'))) {
        xml.writeTextElement(name, text);
        return;
    }
    xml.writeStartElement(name);
    // Each gap between two parts stands for one CR: "a\rb" splits into "a" and "b" and goes out as
    // a&#13;b. A CR at the start gives an empty first part, so it is kept too.
    const QStringList parts = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(parts.at(i));
    }
    xml.writeEndElement();
}

void writeValue(QXmlStreamWriter &xml, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), value.toString());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for each finite double to read back as the same value;
        // 0.1 goes out as 0.10000000000000001.
        xml.writeTextElement(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 17));
        break;
    case QMetaType::QDateTime:
        // Converted to UTC first, so 12:00 at two hours ahead goes out as 10:00 with a Z. This
        // format has no milliseconds, so they are dropped.
        xml.writeTextElement(QStringLiteral("date"),
                             value.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"),
                             QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : value.toList())
            writeValue(xml, item);
        xml.writeEndElement();
        break;
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        // The map iterates in key order, so equal dictionaries are written in the same order.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeText(xml, QStringLiteral("key"), it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        break;
    }
    default:
        // Types without a case above are stored as their text and come back as strings; an invalid
        // variant becomes an empty string.
        writeText(xml, QStringLiteral("string"), value.toString());
        break;
    }
}
} // namespace

std::optional<QVariantMap> PropertyListFile::readDictionary() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return std::nullopt;
    // The dict must be the first element inside plist; what follows its closing tag is not read.
    const std::optional<QVariant> dictionary = readDictionaryBody(xml, 0);
    if (!dictionary)
        return std::nullopt;
    return dictionary->toMap();
}

bool PropertyListFile::writeDictionary(const QVariantMap &dictionary, QString *error) const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // tabs, like the platform's own writer
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(xml, dictionary);
    xml.writeEndElement();
    xml.writeEndDocument();
    // SafeFile::write runs only if the writer reported no error, so a failed document never
    // reaches the old file.
    return !xml.hasError() && SafeFile::write(m_path, bytes, error);
}
