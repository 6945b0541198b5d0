#pragma once

namespace vandril::platform {

class Clock;
class FileWatcher;
class HttpClient;
class Logger;
class LoginItem;
class Preferences;
class ProcessRunner;

// The platform services the application works through, handed to each
// subsystem at construction. The pointed-to objects must outlive whatever
// uses them.
struct Services {
    Preferences* preferences = nullptr;
    Logger* logger = nullptr;
    ProcessRunner* processRunner = nullptr;
    HttpClient* http = nullptr;
    Clock* clock = nullptr;
    FileWatcher* fileWatcher = nullptr;
    LoginItem* loginItem = nullptr;
};

} // namespace vandril::platform
