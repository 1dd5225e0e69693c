// The demo's files kept between runs of the command line (the account it is logged in as,
// the simulated tunnel's state) as the next run reads them: any bytes give an account name or
// none and a tunnel that is up or down, and what the demo writes reads back as written.
#include "FuzzInput.h"

#include "Platform/DataDirectory.h"
#include "VPN/SimulatedBackend.h"
#include "app/cli/CliDemoLogin.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *directory = nullptr;

void put(const char *name, const QByteArray &bytes)
{
    QFile file(directory->filePath(QLatin1String(name)));
    FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_EXPECT(file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Both live as long as the process.
    new QCoreApplication(*argc, *argv);
    directory = new QTemporaryDir;
    DataDirectory::setPath(directory->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    put("cli-demo-login", input.field('\0'));
    put("simulated-tunnel", input.rest());

    const std::optional<QString> account = CliDemoLogin::storedAccount();
    FUZZ_EXPECT(!account || (!account->isEmpty() && *account == account->trimmed()));
    {
        SimulatedBackend backend;
        const auto status = backend.status();
        FUZZ_EXPECT(status >= VpnBackend::Invalid && status <= VpnBackend::Disconnecting);
    }

    if (account) {
        FUZZ_EXPECT(CliDemoLogin::store(*account));
        FUZZ_EXPECT(CliDemoLogin::storedAccount() == account);
    }
    FUZZ_EXPECT(CliDemoLogin::clear());
    FUZZ_EXPECT(!CliDemoLogin::storedAccount());
    return 0;
}
