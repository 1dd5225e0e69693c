/*
 * Keeps accounts and login sessions in memory and derives the secrets that belong to them. Both
 * ways of adding an account check the name, the password length and duplicates before create
 * assigns the id, salt and token. authenticate checks a password but opens no session; openSession
 * takes the uid, and session later leads from the session id back to it. Account pointers stay
 * good while the map grows, but a session pointer holds only until the session table next changes.
 * Nothing here locks, so calls must not overlap, and the current time comes from the caller in
 * seconds.
 */
#include "devservice/AccountStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Digests live in memory alone, so this number can change without converting stored data. Each
// password check pays for these rounds once, and a seed's first login pays twice.
constexpr int kDigestRounds = 4096;

QByteArray randomBytes(int count)
{
    // The bytes are undefined until the loop has written each of them.
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QByteArray digest(const QString &password, const QByteArray &salt)
{
    // 32 bytes is the full output of SHA-256. The same salt and rounds must be used again at
    // login, or the digests would not match.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kDigestRounds, 32);
}

// Constant-time comparison, so the time of a refused login tells nothing about the digest.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // The differing bits are gathered with OR and judged after the loop, so a mismatch in the
    // first byte takes as long as one in the last.
    int diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= a.at(i) ^ b.at(i);
    return diff == 0;
}

// Midnight on the first day of t's month in local time, as epoch seconds: 15 March 14:30 gives 1
// March 00:00.
qint64 startOfMonth(const QDateTime &t)
{
    return QDateTime(QDate(t.date().year(), t.date().month(), 1), QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace

AccountStore::AccountStore(const QString &passwordSuffix) : m_suffix(passwordSuffix) {}

bool AccountStore::isValidUsername(const QString &username)
{
    // With the leading letter a name has 6 to 21 characters: "abc123" passes, "ab123" is one
    // short.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][0-9A-Za-z]{5,20}$"));
    return re.match(username).hasMatch();
}

QString AccountStore::profilePasswordFor(const QString &password) const
{
    // The suffix goes after the password before hashing, and the result is 32 lowercase hex
    // digits. It has to be derived while the plain password is at hand, because the login digest
    // cannot give it back.
    return QString::fromLatin1(
        QCryptographicHash::hash((password + m_suffix).toUtf8(), QCryptographicHash::Md5).toHex());
}

ServiceAccount &AccountStore::create(const QString &username, const QString &password,
                                     bool digestLater)
{
    ServiceAccount a;
    a.id = m_nextId++;
    a.username = username;
    a.wechatName = username;
    a.passwordSalt = randomBytes(16);
    // A filled seedPassword marks an account whose digest is still to be made; authenticate looks
    // for it. This keeps the key derivation out of the adding of seeds.
    if (digestLater)
        a.seedPassword = password;
    else
        a.passwordDigest = digest(password, a.passwordSalt);
    a.profilePassword = profilePasswordFor(password);
    a.accountToken = QString::fromLatin1(randomBytes(16).toHex());
    // The map holds a copy of a, so callers must go on with the returned reference. Ids are not
    // reused, so the insertion always takes place.
    return m_accounts.emplace(a.id, a).first->second;
}

ServiceAccount *AccountStore::add(const SeedAccount &seed, qint64 now, QString *error)
{
    // The length counts UTF-16 units. error may be null here, unlike in registerAccount.
    if (!isValidUsername(seed.username) || seed.password.size() < 6 || seed.password.size() > 30) {
        if (error)
            *error =
                QStringLiteral("account %1: the name needs a letter and 5 to 20 letters or digits, "
                               "the password 6 to 30 characters")
                    .arg(seed.username);
        return nullptr;
    }
    if (findByName(seed.username)) {
        if (error)
            *error = QStringLiteral("account %1 exists twice").arg(seed.username);
        return nullptr;
    }
    ServiceAccount &a = create(seed.username, seed.password, true);
    if (!seed.wechatName.isEmpty())
        a.wechatName = seed.wechatName;
    a.phone = seed.phone;
    a.vip = seed.vip;
    a.superVip = seed.superVip;
    a.totalHours = seed.totalHours;
    a.lastHours = seed.lastHours;
    // A super VIP gets at least one day: lastHours 5 gives 86400 seconds, 48 gives 172800.
    if (a.superVip)
        a.superVipUntil = now + qint64(std::max(seed.lastHours, 24.0) * 3600);
    if (seed.withOrders) {
        a.paid = true;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(now);
        const qint64 monthStart = startOfMonth(t);
        // addMonths shortens the day where needed, so 31 March becomes the last day of February
        // and still lands in the previous month.
        const qint64 lastMonthStart = startOfMonth(t.addMonths(-1));
        // n keeps the ids of one account's orders apart: account 10001 with n 2 ends in 100012.
        auto order = [&](qint64 when, const QString &name, const QString &money, double hours,
                         int n) {
            ServiceOrder o;
            o.orderId = QStringLiteral("ORV%1%2")
                            .arg(QDateTime::fromSecsSinceEpoch(when).toString(
                                QStringLiteral("yyyyMMddHHmmss")))
                            .arg(a.id * 10 + n);
            o.uid = a.id;
            o.packageName = name;
            o.money = money;
            o.hours = hours;
            o.createTime = when;
            o.paid = true;
            o.payType = QStringLiteral("ali");
            a.orders << o;
        };
        // Nine days and 36000 seconds after the start of the month is the 10th at 10:00; the next
        // order falls on the 21st at 14:00.
        order(lastMonthStart + 9 * 86400 + 36000, QStringLiteral("月卡"), QStringLiteral("30"), 720,
              1);
        order(lastMonthStart + 20 * 86400 + 50400, QStringLiteral("周卡"), QStringLiteral("10"),
              168, 2);
        // In the first hour of a month monthStart + 3600 still lies ahead, so the order is dated a
        // minute ago instead: at 00:10 it gets 00:09.
        order(std::min(monthStart + 3600, now - 60), QStringLiteral("月卡"), QStringLiteral("30"),
              720, 3);
    }
    return &a;
}

// error must not be null, as each refusal writes to it. The digest is made at once, so no plain
// password is kept.
ServiceAccount *AccountStore::registerAccount(const QString &username, const QString &password,
                                              QString *error)
{
    if (!isValidUsername(username)) {
        *error = QStringLiteral("请输入正确的用户名");
        return nullptr;
    }
    if (password.size() < 6 || password.size() > 30) {
        *error = QStringLiteral("密码格式不正确");
        return nullptr;
    }
    if (findByName(username)) {
        *error = QStringLiteral("该用户名已被注册");
        return nullptr;
    }
    return &create(username, password, false);
}

ServiceAccount *AccountStore::authenticate(const QString &username, const QString &password)
{
    ServiceAccount *a = findByName(username);
    if (!a)
        return nullptr;
    // The first attempt on a seed account turns its plain password into the digest and clears it,
    // even when the password offered is wrong. It must come before the comparison, which needs the
    // digest.
    if (!a->seedPassword.isEmpty()) {
        a->passwordDigest = digest(a->seedPassword, a->passwordSalt);
        a->seedPassword.clear();
    }
    return sameBytes(digest(password, a->passwordSalt), a->passwordDigest) ? a : nullptr;
}

ServiceAccount *AccountStore::find(qint64 uid)
{
    const auto it = m_accounts.find(uid);
    return it == m_accounts.end() ? nullptr : &it->second;
}

const ServiceAccount *AccountStore::find(qint64 uid) const
{
    const auto it = m_accounts.find(uid);
    return it == m_accounts.end() ? nullptr : &it->second;
}

ServiceAccount *AccountStore::findByName(const QString &username)
{
    // The map is keyed by id, so this walks the accounts. Ignoring case makes "Alice01" and
    // "alice01" the same account, for logins and for the duplicate checks.
    for (auto &entry : m_accounts)
        if (entry.second.username.compare(username, Qt::CaseInsensitive) == 0)
            return &entry.second;
    return nullptr;
}

const ServiceAccount *AccountStore::findByPhone(const QString &phone) const
{
    // Without this an empty number would match the first account that has no phone.
    if (phone.isEmpty())
        return nullptr;
    for (const auto &entry : m_accounts)
        if (entry.second.phone == phone)
            return &entry.second;
    return nullptr;
}

QList<const ServiceAccount *> AccountStore::accounts() const
{
    // The map is sorted by id and ids rise, which gives the order of creation. The pointers still
    // belong to the store.
    QList<const ServiceAccount *> list;
    for (const auto &entry : m_accounts)
        list << &entry.second;
    return list;
}

void AccountStore::setPasswordSuffix(const QString &suffix, const QList<SeedAccount> &seeds)
{
    m_suffix = suffix;
    // Registered accounts keep the profile password made with the earlier suffix, since their
    // plain passwords are not kept. Seeds without an account are passed over.
    for (const SeedAccount &seed : seeds)
        if (ServiceAccount *a = findByName(seed.username))
            a->profilePassword = profilePasswordFor(seed.password);
}

QString AccountStore::openSession(qint64 uid, bool wechat, qint64 now)
{
    // Expired sessions are swept out here. erase already returns the next entry, so the iterator
    // moves on by itself only when the entry stays.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = now - it->createdAt > kSessionLifetime ? m_sessions.erase(it) : std::next(it);
    ServiceSession s;
    s.id = QString::fromLatin1(randomBytes(16).toHex());
    s.uid = uid;
    s.wechat = wechat;
    s.createdAt = now;
    m_sessions.insert(s.id, s);
    return s.id;
}

const ServiceSession *AccountStore::session(const QString &sessionId, qint64 now) const
{
    // An expired session is treated as absent but stays in the table until the next openSession.
    // At an age of exactly kSessionLifetime it still counts.
    const auto it = m_sessions.constFind(sessionId);
    if (it == m_sessions.constEnd() || now - it->createdAt > kSessionLifetime)
        return nullptr;
    return &*it;
}

bool AccountStore::closeSession(const QString &sessionId)
{
    // False means the id was unknown or already closed.
    return m_sessions.remove(sessionId) > 0;
}

void AccountStore::closeAllSessions()
{
    m_sessions.clear();
}
