/*
 * Keeps a message as a list of entries in order of insertion, each tagged as value, list or
 * section, with sections holding a message of their own. Setters and getters look entries up by
 * key and type together. encode() walks the tree depth first into one buffer; decode() reads it
 * back with one position shared by all nesting levels, and gives either the whole tree or nothing.
 */
#include "VPN/ViciMessage.h"

#include <QtEndian>

namespace {

// Deeper nesting than any charon answer has is taken as a damaged message.
constexpr int MaxDepth = 32;

// The length is a single byte, so length and bytes are cut alike: a name of 300 bytes is written
// as 255 and its first 255 bytes, and the next element still starts where a reader expects it.
void putName(QByteArray &out, const QByteArray &name)
{
    out.append(char(quint8(qMin<qsizetype>(name.size(), 255))));
    out.append(name.left(255));
}

// Values have a two-byte big-endian length, so at most 65535 bytes are written. A value of 5 bytes
// becomes 00 05 and the bytes.
void putValue(QByteArray &out, const QByteArray &value)
{
    const QByteArray v = value.left(0xffff);
    const quint16 length = qToBigEndian<quint16>(quint16(v.size()));
    out.append(reinterpret_cast<const char *>(&length), 2);
    out.append(v);
}

// On success pos stands behind the name. On failure it may already have moved past the length
// byte, so a caller has to give up the message, as decodeInto() does.
bool takeName(const QByteArray &data, int &pos, QByteArray &name)
{
    if (pos >= data.size())
        return false;
    const int length = quint8(data.at(pos++));
    if (pos + length > data.size())
        return false;
    name = data.mid(pos, length);
    pos += length;
    return true;
}

// Both length bytes must be there before they are read. A length of 0 is valid and gives an empty
// value.
bool takeValue(const QByteArray &data, int &pos, QByteArray &value)
{
    if (pos + 2 > data.size())
        return false;
    const int length = qFromBigEndian<quint16>(data.constData() + pos);
    pos += 2;
    if (pos + length > data.size())
        return false;
    value = data.mid(pos, length);
    pos += length;
    return true;
}

} // namespace

ViciMessage::ViciMessage() = default;
ViciMessage::~ViciMessage() = default;

// Starts with no entries and leaves the deep copy to the assignment.
ViciMessage::ViciMessage(const ViciMessage &other)
{
    *this = other;
}

// Entries own their section through a unique_ptr and cannot be copied as they are, so each section
// is cloned, which recurses through the copy constructor. The copy shares no section with the
// original.
ViciMessage &ViciMessage::operator=(const ViciMessage &other)
{
    // Without this check, clear() would empty the source as well.
    if (this == &other)
        return *this;
    m_entries.clear();
    for (const Entry &e : other.m_entries)
        m_entries.push_back({e.key, e.type, e.value, e.items,
                             e.section ? std::make_unique<ViciMessage>(*e.section) : nullptr});
    return *this;
}

// The type is part of the identity: a value, a list and a section may share one key. Decoding does
// not merge repeated keys, and lookups then see the first. The pointer holds until an entry is
// added, since the vector may move its entries.
ViciMessage::Entry *ViciMessage::find(const QByteArray &key, ElementType type)
{
    for (Entry &e : m_entries)
        if (e.key == key && e.type == type)
            return &e;
    return nullptr;
}

const ViciMessage::Entry *ViciMessage::find(const QByteArray &key, ElementType type) const
{
    for (const Entry &e : m_entries)
        if (e.key == key && e.type == type)
            return &e;
    return nullptr;
}

void ViciMessage::set(const QByteArray &key, const QByteArray &value)
{
    // Replacing in place keeps the entry's position, and so the order in which the message is
    // encoded.
    if (Entry *e = find(key, KeyValue))
        e->value = value;
    else
        m_entries.push_back({key, KeyValue, value, {}, nullptr});
}

void ViciMessage::setList(const QByteArray &key, const QList<QByteArray> &items)
{
    if (Entry *e = find(key, ListStart))
        e->items = items;
    else
        m_entries.push_back({key, ListStart, {}, items, nullptr});
}

// The reference stays good while further entries are added to this message: the section lives on
// the heap and only the pointer to it moves with the vector.
ViciMessage &ViciMessage::section(const QByteArray &key)
{
    if (Entry *e = find(key, SectionStart))
        return *e->section;
    m_entries.push_back({key, SectionStart, {}, {}, std::make_unique<ViciMessage>()});
    return *m_entries.back().section;
}

// A missing key and an empty value look the same to the caller. Only this level is searched;
// nested values are reached through findSection().
QByteArray ViciMessage::value(const QByteArray &key) const
{
    const Entry *e = find(key, KeyValue);
    return e ? e->value : QByteArray();
}

QList<QByteArray> ViciMessage::list(const QByteArray &key) const
{
    const Entry *e = find(key, ListStart);
    return e ? e->items : QList<QByteArray>();
}

// Unlike section(), this creates nothing and returns null when the key is missing. The section
// still belongs to this message.
const ViciMessage *ViciMessage::findSection(const QByteArray &key) const
{
    const Entry *e = find(key, SectionStart);
    return e ? e->section.get() : nullptr;
}

// A section name that was decoded twice is listed twice, while findSection() reaches the first of
// them.
QList<QByteArray> ViciMessage::sectionNames() const
{
    QList<QByteArray> names;
    for (const Entry &e : m_entries)
        if (e.type == SectionStart)
            names << e.key;
    return names;
}

QByteArray ViciMessage::encode() const
{
    QByteArray out;
    encodeInto(out);
    return out;
}

// Appends to the caller's buffer, so nested sections need no buffers of their own. Key "a" with
// value "b" gives 03 01 61 00 01 62: type, name length, name, two-byte value length, value.
void ViciMessage::encodeInto(QByteArray &out) const
{
    for (const Entry &e : m_entries) {
        switch (e.type) {
        case KeyValue:
            out.append(char(KeyValue));
            putName(out, e.key);
            putValue(out, e.value);
            break;
        case ListStart:
            out.append(char(ListStart));
            putName(out, e.key);
            for (const QByteArray &item : e.items) {
                out.append(char(ListItem));
                putValue(out, item);
            }
            // No item count is written, so this marker is what ends the list. An empty list is its
            // start, its name and this byte.
            out.append(char(ListEnd));
            break;
        case SectionStart:
            out.append(char(SectionStart));
            putName(out, e.key);
            // A section entry has a message from the moment it is made, in section(), in
            // decodeInto() and in copies, so no null check is needed.
            e.section->encodeInto(out);
            out.append(char(SectionEnd));
            break;
        // End markers and list items exist only in the encoding and are not stored as entries.
        default:
            break;
        }
    }
}

// Empty data is a valid message without entries, not a failure. A tree that was read halfway is
// dropped here.
std::optional<ViciMessage> ViciMessage::decode(const QByteArray &data)
{
    ViciMessage message;
    int pos = 0;
    if (!decodeInto(message, data, pos, 0) || pos != data.size())
        return std::nullopt;
    return message;
}

// Reads elements into one level until that level ends, calling itself for each section. When it
// returns false, into may be partly filled and pos may stand anywhere.
bool ViciMessage::decodeInto(ViciMessage &into, const QByteArray &data, int &pos, int depth)
{
    // The top level has depth 0, so 32 nested sections pass and the 33rd fails. This bounds the
    // recursion, whose depth the data decides.
    if (depth > MaxDepth)
        return false;
    while (pos < data.size()) {
        const quint8 type = quint8(data.at(pos));
        if (type == SectionEnd) {
            // An end marker at the top level closes nothing and spoils the message. Deeper down it
            // is stepped over, and the parent goes on right behind it.
            if (depth == 0)
                return false;
            ++pos;
            return true;
        }
        ++pos;
        QByteArray name;
        switch (type) {
        case KeyValue: {
            QByteArray value;
            if (!takeName(data, pos, name) || !takeValue(data, pos, value))
                return false;
            into.m_entries.push_back({name, KeyValue, value, {}, nullptr});
            break;
        }
        case ListStart: {
            if (!takeName(data, pos, name))
                return false;
            QList<QByteArray> items;
            // Only ListEnd leaves the loop with success; data that runs out or another element
            // type inside the list fails the message.
            for (;;) {
                if (pos >= data.size())
                    return false;
                const quint8 t = quint8(data.at(pos++));
                if (t == ListEnd)
                    break;
                QByteArray item;
                if (t != ListItem || !takeValue(data, pos, item))
                    return false;
                items << item;
            }
            into.m_entries.push_back({name, ListStart, {}, items, nullptr});
            break;
        }
        case SectionStart: {
            if (!takeName(data, pos, name))
                return false;
            // Read on its own and attached once its end marker was found.
            auto section = std::make_unique<ViciMessage>();
            if (!decodeInto(*section, data, pos, depth + 1))
                return false;
            into.m_entries.push_back({name, SectionStart, {}, {}, std::move(section)});
            break;
        }
        // A list item or list end outside a list, or an unknown type, lands here. The size of such
        // an element is not known, so it cannot be skipped.
        default:
            return false;
        }
    }
    // The end of the data closes only the top level.
    return depth == 0;
}
