#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The preferences: integers, booleans and byte blocks under string keys, kept
// in an SQLite database (state.sqlite3 in the application data folder).
//
// Every set is on disk when it returns, unless a Batch is open, in which case
// the whole batch reaches disk at once when the batch ends. A crash at any
// moment leaves each key with its old or its new value.
//
// When the database file is damaged, or cannot be opened for reading and
// writing for any other reason than a moment's lock (an unsupported header,
// a file we may not read), it is moved aside (to state.sqlite3.corrupt-<time>)
// with a log line, and the store starts empty. When its folder cannot be
// written to, the store reads what the file holds, every set fails, and
// cannotKeepReason() says why; when nothing can be opened at all the store
// reads as empty.
class UserDefaults {
public:
    // The shared object, opened on first use. Holders keep it alive after a
    // reset, but only the object returned after the reset is the current one.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Drops the shared object (and closes its database); the next
    // standardUserDefaults() reads storage afresh.
    static void resetStandardUserDefaults();

    // Where the shared object keeps its database: appDataFolder() +
    // "/state.sqlite3" unless set here (an empty path restores the default).
    static void setStoragePath(const std::string& path);
    static std::string storagePath();

    // Opens (or creates) a store at path; tests use this for a second connection.
    explicit UserDefaults(const std::string& path);
    // Only reads the store at path: nothing is created, moved aside or
    // written (every set fails); a store that cannot be read reads as empty
    // with error() saying why.
    enum ReadOnlyTag { kReadOnly };
    UserDefaults(const std::string& path, ReadOnlyTag);
    // Makes the shared object a read-only one over storagePath(), for a
    // command that must leave the stored state as it is.
    static void useReadOnlyStandardUserDefaults();
    // A consistent copy of the whole store (the history's journal with it)
    // as a new database at path, taken while a program may be writing it;
    // false with the reason.
    bool copyTo(const std::string& path, std::string* why);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Absent keys read 0, false and nothing. An integer read as a boolean is
    // true when not 0; a byte block reads as 0 / false, an integer as no data.
    int64_t integerForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key);
    // The length of the byte block under key, found without reading the
    // block; nothing when the key is absent or holds no block.
    std::optional<size_t> dataLength(const std::string& key);
    // Reads the first length bytes of the block under key straight into dst,
    // with no copy of the whole block on the way; false (error() says why)
    // when there is no such block, it is shorter, or the read fails.
    bool readData(const std::string& key, void* dst, size_t length);
    bool contains(const std::string& key);

    // Each returns whether the value was stored.
    bool setInteger(int64_t value, const std::string& key);
    bool setBool(bool value, const std::string& key);
    bool setData(const void* bytes, size_t length, const std::string& key);
    bool setObject(const std::vector<uint8_t>& data, const std::string& key);
    bool removeObjectForKey(const std::string& key);

    // Everything set so far is on disk (it already is outside a batch); true
    // when the store is healthy.
    bool synchronize();

    // Sets made while a Batch lives form one transaction: all of them reach
    // disk together when the outermost batch ends, or none if one failed.
    // Batches nest; only the outermost one commits.
    class Batch {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch now; true when its values are on disk (for a nested
        // batch: when nothing has failed so far).
        bool commit();

    private:
        UserDefaults* owner;
        bool open;
    };

    // True while values can be stored.
    bool ok() const { return db != nullptr && !readOnly; }
    // Why changes cannot be kept, for the user ("the folder ... cannot be
    // written to"); empty when the store opened for writing.
    const std::string& cannotKeepReason() const { return cannotKeep; }
    // The last failure in plain words; empty when there was none.
    const std::string& error() const { return lastError; }
    // Set when a damaged database was moved aside on opening: its new path.
    const std::string& movedAsidePath() const { return movedAside; }
    const std::string& path() const { return dbPath; }

private:
    bool openDatabase(std::string& reason, bool& damaged, int& code);
    void openReadOnly();
    void closeDatabase();
    bool beginBatch();
    bool endBatch();
    bool store(const std::string& key, int64_t* integer, const void* bytes, size_t length);
    sqlite3_stmt* prepared(int which);
    bool fail(const std::string& what, int rc);
    // True (and the batch marked failed) once an open batch can no longer commit whole.
    bool batchBroken();

    std::string dbPath;
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[6] = {};
    // Where a block lies and how long it is; made at its first use.
    sqlite3_stmt* blockStatement = nullptr;
    bool blockRow(const std::string& key, int64_t* row, size_t* length, bool* failed = nullptr);
    int batchDepth = 0;
    bool batchFailed = false;
    std::string lastError;
    std::string movedAside;
    std::string cannotKeep;
    bool readOnly = false;
};
