#pragma once

#include "app/harbrook_app.h"
#include "app/settings.h"
#include "core/queue_file.h"
#include "tests/gui/gui_support.h"
#include "ui/dialogs/message_box.h"

#include <QSettings>
#include <QStandardPaths>

namespace guitest {

// The settings file of the program, as the test sees it (never the user's: the test main
// moved HOME and the XDG folders).
inline std::unique_ptr<QSettings> programSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Local AppWizard-Generated Applications"),
                                       QStringLiteral("Harbrook"));
}

inline void setQueuePathSetting(const QString &path)
{
    programSettings()->setValue(QStringLiteral("路徑/TLX工作檔案"), path);
}

inline QString queuePathSetting()
{
    return programSettings()->value(QStringLiteral("路徑/TLX工作檔案")).toString();
}

// A job as the queue file stores it.
inline std::unique_ptr<CJob> storedJob(const std::string &item, JobState state,
                                       const std::string &saveFolder = "/tmp/hb-unused")
{
    auto job = std::make_unique<CJob>();
    job->AddItem(item);
    job->SetComputer("本地電腦");
    job->m_settings.m_strSaveFolder = saveFolder;
    job->setState(state);
    return job;
}

inline void writeQueue(const std::filesystem::path &file, std::vector<std::unique_ptr<CJob>> jobs,
                       const ProgramOptionsRecord &options)
{
    std::vector<CJob *> pointers;
    for (const auto &job : jobs)
        pointers.push_back(job.get());
    const std::vector<std::uint8_t> bytes = SerializeQueue(pointers, options);
    testsupport::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

struct ReadBack {
    std::vector<std::unique_ptr<CJob>> jobs;
    ProgramOptionsRecord options;
    bool formatError = false;
};

inline std::unique_ptr<ReadBack> readQueue(const std::filesystem::path &file)
{
    const std::string text = testsupport::readFile(file);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto back = std::make_unique<ReadBack>();
    QueueLoadResult result = DeserializeQueue(bytes, back->options);
    back->jobs = std::move(result.jobs);
    back->formatError = result.formatError;
    return back;
}

// Each start-up test begins like a first start: no settings, no queue file, fresh globals,
// message boxes answered by the seam.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetRunState();
        programSettings()->clear();
        CMessageBox::setTestMode(true);
    }
    void TearDown() override
    {
        app.reset();
        CMessageBox::setTestMode(false);
        programSettings()->clear();
        testsupport::resetRunState();
    }

    static CHarbrookApp::Options testOptions()
    {
        CHarbrookApp::Options options;
        options.trayAvailable = false;
        options.shutdownTick = std::chrono::milliseconds(5);
        return options;
    }

    bool start(const QStringList &arguments = {})
    {
        app = std::make_unique<CHarbrookApp>(testOptions());
        return app->InitInstance(arguments);
    }

    // Closes the window the way the close box does and waits for the end.
    bool closeAndWait()
    {
        bool ended = false;
        QObject::connect(app.get(), &CHarbrookApp::finished, [&ended] { ended = true; });
        app->mainFrame()->close();
        return waitFor([&ended] { return ended; }, 15000);
    }

    QAction *command(int id) const
    {
        return app->mainFrame()->findChild<QAction *>(QString::number(id));
    }

    testsupport::TempDir dir;
    std::unique_ptr<CHarbrookApp> app;
};

} // namespace guitest
