// One message of strongSwan's VICI protocol: an ordered tree of key/value pairs, lists and
// named sections, with its binary encoding. All values are byte strings.
#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

class ViciMessage
{
public:
    // Element types of the encoding.
    enum ElementType : quint8 {
        SectionStart = 1,
        SectionEnd = 2,
        KeyValue = 3,
        ListStart = 4,
        ListItem = 5,
        ListEnd = 6,
    };

    ViciMessage();
    ViciMessage(const ViciMessage &other);
    ViciMessage &operator=(const ViciMessage &other);
    ViciMessage(ViciMessage &&) noexcept = default;
    ViciMessage &operator=(ViciMessage &&) noexcept = default;
    ~ViciMessage();

    void set(const QByteArray &key, const QByteArray &value);
    void setList(const QByteArray &key, const QList<QByteArray> &items);
    // The sub-section key, created at the end when missing.
    ViciMessage &section(const QByteArray &key);

    bool isEmpty() const { return m_entries.empty(); }
    QByteArray value(const QByteArray &key) const;
    QList<QByteArray> list(const QByteArray &key) const;
    const ViciMessage *findSection(const QByteArray &key) const;
    // Names of the sub-sections, in order.
    QList<QByteArray> sectionNames() const;

    QByteArray encode() const;
    // Nothing when the bytes are not a well-formed message.
    static std::optional<ViciMessage> decode(const QByteArray &data);

private:
    struct Entry
    {
        QByteArray key;
        ElementType type;
        QByteArray value;
        QList<QByteArray> items;
        std::unique_ptr<ViciMessage> section;
    };
    Entry *find(const QByteArray &key, ElementType type);
    const Entry *find(const QByteArray &key, ElementType type) const;
    void encodeInto(QByteArray &out) const;
    static bool decodeInto(ViciMessage &into, const QByteArray &data, int &pos, int depth);

    std::vector<Entry> m_entries;
};
