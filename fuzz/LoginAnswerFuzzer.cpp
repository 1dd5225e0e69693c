// The login answer as the service sends it, stored as a login does: any body is either refused
// with a text for the user and leaves no session, or stored with the session it names and the
// account's files written; a stored account reads back from the disk.
#include "FuzzInput.h"

#include "Client/LoginClient.h"
#include "Network/JsonRecord.h"
#include "Network/LoginReply.h"
#include "Network/LoginSession.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
QTemporaryDir *directory = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The password goes to an in-memory store; everything lives as long as the process.
    qputenv("ORVANEIP_SECRET_STORE", "memory");
    new QCoreApplication(*argc, *argv);
    directory = new QTemporaryDir;
    DataDirectory::setPath(directory->path());
    ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool full = input.byte() & 1;
    const QByteArray body = input.rest();
    const std::optional<LoginReply> answer = JsonRecord::fromJson<LoginReply>(body);
    if (!answer)
        return 0;
    LoginSession::share().reset();
    const std::optional<AccountResult> failure =
        LoginClient::storeLoginAnswer(*answer, QStringLiteral("abc123"), full, {});
    QCoreApplication::processEvents();
    if (failure) {
        FUZZ_EXPECT(failure->outcome == AccountResult::Failed);
        FUZZ_EXPECT(failure->problem == AccountResult::IncompleteAnswer ||
                    failure->problem == AccountResult::NotSaved);
        FUZZ_EXPECT(!LoginSession::share().isLoggedIn());
        return 0;
    }
    const QJsonObject retData = answer->ret_data->toObject();
    FUZZ_EXPECT(LoginSession::share().session() ==
                retData.value(QStringLiteral("session_id")).toString());
    FUZZ_EXPECT(!LoginSession::share().session()->isEmpty());
    // What was stored is on the disk, one file per key (an empty text reads back as "").
    for (const Settings::Key key : {Settings::Uid, Settings::UserName, Settings::Phone})
        FUZZ_EXPECT(QFile::exists(Settings::propertyListPath(key)));
    return 0;
}
