#include "tests/support/PrivatePulseAudio.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <fstream>

#include "tests/support/ChildProcess.h"

namespace orvan::testing {
namespace {

int spawnAndWait(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PrivatePulseAudio::PrivatePulseAudio() {
    for (const char* program : {"pulseaudio", "pactl", "paplay", "espeak-ng"}) {
        if (!ChildProcess::onPath(program)) {
            why_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    const std::filesystem::path runtime = folder_.folder("run");
    ::chmod(runtime.c_str(), 0700);
    std::filesystem::create_directories(runtime / "pulse");
    const std::string socket = (runtime / "pulse" / "native").string();
    address_ = "unix:" + socket;
    folder_.write("server.pa", "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
                                   "\n"
                                   "load-module module-null-sink sink_name=desktop rate=44100 channels=2 "
                                   "sink_properties=device.description=Speakers\n"
                                   "load-module module-null-sink sink_name=mic_feed rate=48000 channels=2 "
                                   "sink_properties=device.description=Microphone-feed\n"
                                   "load-module module-remap-source source_name=microphone master=mic_feed.monitor "
                                   "source_properties=device.description=Microphone\n"
                                   "set-default-sink desktop\n"
                                   "set-default-source microphone\n");
    launch();
}

void PrivatePulseAudio::launch() {
    const std::filesystem::path runtime = folder_ / "run";
    // Daemonised, the first process returns once the server is up and has written its process id.
    const int status =
        spawnAndWait({"pulseaudio", "-n", "-F", (folder_ / "server.pa").string(), "--daemonize=yes",
                      "--use-pid-file=yes", "--exit-idle-time=-1", "--disallow-exit", "--disallow-module-loading=no",
                      "--log-target=file:" + (folder_ / "server.log").string()},
                     {"HOME=" + folder_.root().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                      "XDG_CONFIG_HOME=" + (folder_ / "config").string(), "PATH=/usr/bin:/bin"});
    std::ifstream pidFile(runtime / "pulse" / "pid");
    int pid = -1;
    if (status == 0 && (pidFile >> pid) && pid > 0) {
        pid_ = pid;
    } else {
        why_ = "pulseaudio did not start (exit " + std::to_string(status) + ")";
    }
}

bool PrivatePulseAudio::restart() {
    kill();
    // The killed server left its process id behind; a new one must not take it for a running server.
    std::error_code ignored;
    std::filesystem::remove(folder_ / "run" / "pulse" / "pid", ignored);
    why_.clear();
    launch();
    return started();
}

PrivatePulseAudio::~PrivatePulseAudio() { kill(); }

void PrivatePulseAudio::kill() {
    if (pid_ <= 0) return;
    // The daemon is not this process's child: a pidfd tells when it has ended.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    ::kill(pid_, SIGKILL);
    if (ended >= 0) {
        pollfd waiting{ended, POLLIN, 0};
        ::poll(&waiting, 1, 5000);
        ::close(ended);
    }
    pid_ = -1;
}

bool PrivatePulseAudio::run(std::vector<std::string> arguments) const {
    if (!started()) return false;
    return spawnAndWait(arguments,
                        {"PULSE_SERVER=" + address_, "HOME=" + folder_.root().string(), "PATH=/usr/bin:/bin"}) == 0;
}

bool PrivatePulseAudio::pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"pactl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command);
}

bool PrivatePulseAudio::speak(const std::string& text, const std::string& sink) const {
    const std::string file = (folder_ / ("speech-" + sink + ".wav")).string();
    return run({"espeak-ng", "-w", file, "--", text}) && run({"paplay", "-d", sink, file});
}

bool PrivatePulseAudio::playIntoMicrophone(const std::filesystem::path& file) const {
    return run({"paplay", "-d", "mic_feed", file.string()});
}

}  // namespace orvan::testing
