#include "platform/userdefaults.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "platform/files.h"
#include "platform/platformlog.h"

namespace {

enum Statement { kSelect, kUpsert, kDelete, kBegin, kCommit, kRollback, kStatementCount };

const char* const kStatementText[kStatementCount] = {
    "SELECT value FROM defaults WHERE key = ?1",
    "INSERT INTO defaults(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    "DELETE FROM defaults WHERE key = ?1",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

std::shared_ptr<UserDefaults>& sharedObject()
{
    static std::shared_ptr<UserDefaults> object;
    return object;
}

std::string& storagePathOverride()
{
    static std::string path;
    return path;
}

bool isDamage(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Another connection holding the file for a moment is no fault of the file.
bool isBusy(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// False for a folder of a read-only file system as well as for one whose
// permissions forbid it (access() answers EROFS for the first).
bool folderWritable(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// A file name as an SQLite URI path: everything but unreserved characters
// and '/' percent-encoded, so '?', '#' and '%' in a folder name stay literal.
std::string uriPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            uri += char(ch);
        } else {
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 15];
        }
    }
    return uri;
}

// Runs a statement that returns no rows we need.
int exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Runs a pragma that answers one text row and returns that text.
int pragmaText(sqlite3* db, const char* sql, std::string& answer)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            answer = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return rc;
}

// A free name beside the damaged file: state.sqlite3.corrupt-20261215-014913.
std::string asideName(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = "00000000-000000";
    if (gmtime_r(&now, &utc))
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    const std::string stamp = text;
    std::string name = path + ".corrupt-" + stamp;
    for (int n = 2; platform::fileExists(name); ++n)
        name = path + ".corrupt-" + stamp + "-" + std::to_string(n);
    return name;
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults()
{
    std::shared_ptr<UserDefaults>& object = sharedObject();
    if (!object)
        object = std::make_shared<UserDefaults>(storagePath());
    return object;
}

void UserDefaults::resetStandardUserDefaults()
{
    sharedObject().reset();
}

void UserDefaults::setStoragePath(const std::string& path)
{
    storagePathOverride() = path;
}

std::string UserDefaults::storagePath()
{
    if (!storagePathOverride().empty())
        return storagePathOverride();
    return platform::appendingPathComponent(platform::appDataFolder(), "state.sqlite3");
}

UserDefaults::UserDefaults(const std::string& path) : dbPath(path)
{
    std::string reason;
    bool damaged = false;
    int code = SQLITE_OK;
    if (openDatabase(reason, damaged, code))
        return;
    const std::string folder = platform::containingFolder(dbPath);
    if (platform::isFolder(folder) && !folderWritable(folder)) {
        // Nothing can be kept, but what was kept before can still be shown.
        cannotKeep = "the folder " + folder + " cannot be written to";
        lastError = "Changes cannot be kept: " + cannotKeep + ".";
        platform::nslog("preferences: " + lastError);
        if (platform::isRegularFile(dbPath))
            openReadOnly();
        return;
    }
    // Any file we cannot open for reading and writing is set aside like a
    // damaged one (an unsupported header, a file we may not read, ...):
    // otherwise every later save would fail on it. Busy is only a moment.
    if (platform::isRegularFile(dbPath) && (damaged || !isBusy(code))) {
        // Keep the file for whoever wants to look at it, and start afresh.
        // Its journal files go with it: replaying them into a new database
        // would bring back pages of the old one.
        const std::string aside = asideName(dbPath);
        bool moved = std::rename(dbPath.c_str(), aside.c_str()) == 0;
        if (moved) {
            for (const char* suffix : {"-wal", "-journal"}) {
                const std::string from = dbPath + suffix;
                if (platform::fileExists(from))
                    std::rename(from.c_str(), (aside + suffix).c_str());
            }
            std::remove((dbPath + "-shm").c_str());
            movedAside = aside;
            platform::nslog("preferences: the file " + dbPath + " could not be used (" + reason + "); it was moved to " +
                            aside + " and the preferences start empty");
            if (openDatabase(reason, damaged, code))
                return;
        } else {
            reason += "; it could not be moved aside";
        }
    }
    lastError = "The preferences in " + dbPath + " cannot be opened: " + reason + ".";
    cannotKeep = "the preferences in " + dbPath + " cannot be opened: " + reason;
    platform::nslog("preferences: " + lastError);
}

UserDefaults::UserDefaults(const std::string& path, ReadOnlyTag) : dbPath(path)
{
    if (!platform::isRegularFile(dbPath)) {
        lastError = "The preferences in " + dbPath + " cannot be read: there is no such file.";
        cannotKeep = "the preferences are only read";
        return;
    }
    openReadOnly();
    cannotKeep = "the preferences are only read";
    if (!db)
        lastError = "The preferences in " + dbPath + " cannot be read.";
}

void UserDefaults::useReadOnlyStandardUserDefaults()
{
    sharedObject() = std::make_shared<UserDefaults>(storagePath(), kReadOnly);
}

bool UserDefaults::copyTo(const std::string& path, std::string* why)
{
    if (!db) {
        *why = lastError.empty() ? "The preferences cannot be read." : lastError;
        return false;
    }
    sqlite3* to = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // One step copies every page under one read lock: a snapshot.
        sqlite3_backup* b = sqlite3_backup_init(to, "main", db, "main");
        if (b) {
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            rc = sqlite3_errcode(to);
        }
    }
    if (rc != SQLITE_OK)
        *why = "The preferences could not be copied to " + path + ": " + sqlite3_errstr(rc) + ".";
    sqlite3_close(to);
    return rc == SQLITE_OK;
}

void UserDefaults::openReadOnly()
{
    // A plain read-only connection sees what the write-ahead log holds (the
    // last saves of a program that crashed); where it cannot be had, as in a
    // folder we may not write to, an immutable one reads the file alone and
    // makes nothing beside it.
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
        const std::string uri = uriPath(dbPath) + query;
        std::string check;
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
            pragmaText(db, "PRAGMA quick_check", check) == SQLITE_OK && check == "ok" &&
            sqlite3_prepare_v3(db, kStatementText[kSelect], -1, SQLITE_PREPARE_PERSISTENT, &statements[kSelect],
                               nullptr) == SQLITE_OK) {
            readOnly = true;
            return;
        }
        closeDatabase();
    }
}

UserDefaults::~UserDefaults()
{
    while (batchDepth > 0)
        endBatch();
    closeDatabase();
}

bool UserDefaults::openDatabase(std::string& reason, bool& damaged, int& code)
{
    closeDatabase();
    damaged = false;
    code = SQLITE_OK;
    const std::string folder = platform::containingFolder(dbPath);
    platform::FileResult made = platform::makeFolder(folder);
    if (!made.ok) {
        reason = made.error;
        if (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        return false;
    }
    int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto failed = [&](int rc) {
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        code = rc;
        damaged = isDamage(rc) || (db && isDamage(sqlite3_extended_errcode(db)));
        closeDatabase();
        return false;
    };
    if (rc != SQLITE_OK)
        return failed(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // Write-ahead log with full sync: a commit is on disk when it returns,
    // and a crash leaves every key at its last committed value.
    std::string mode;
    if ((rc = pragmaText(db, "PRAGMA journal_mode=WAL", mode)) != SQLITE_OK)
        return failed(rc);
    if ((rc = exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK)
        return failed(rc);
    // A full save of large layers passes tens of megabytes through the log;
    // let it shrink again once those pages are in the database.
    if ((rc = exec(db, "PRAGMA journal_size_limit=8388608")) != SQLITE_OK)
        return failed(rc);
    // Blocks are read and written whole, so pages are seldom met twice: a
    // small cache does, where the default one would hold two megabytes of
    // layer pages after every start and save.
    if ((rc = exec(db, "PRAGMA cache_size=-256")) != SQLITE_OK)
        return failed(rc);
    if ((rc = exec(db, "CREATE TABLE IF NOT EXISTS defaults(key TEXT PRIMARY KEY NOT NULL, value)")) != SQLITE_OK)
        return failed(rc);
    std::string check;
    if ((rc = pragmaText(db, "PRAGMA quick_check", check)) != SQLITE_OK)
        return failed(rc);
    if (check != "ok") {
        // The full report can run to thousands of lines; its first says enough.
        reason = "it failed its integrity check: " + check.substr(0, check.find('\n'));
        damaged = true;
        closeDatabase();
        return false;
    }
    // A file SQLite would only read (a newer write version in its header, no
    // write permission) opens without complaint, and then refuses every save.
    if (sqlite3_db_readonly(db, "main") == 1) {
        reason = "it can only be read";
        code = SQLITE_READONLY;
        closeDatabase();
        return false;
    }
    for (int i = 0; i < kStatementCount; ++i) {
        rc = sqlite3_prepare_v3(db, kStatementText[i], -1, SQLITE_PREPARE_PERSISTENT, &statements[i], nullptr);
        if (rc != SQLITE_OK)
            return failed(rc);
    }
    return true;
}

void UserDefaults::closeDatabase()
{
    sqlite3_finalize(blockStatement);
    blockStatement = nullptr;
    for (sqlite3_stmt*& st : statements) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

sqlite3_stmt* UserDefaults::prepared(int which)
{
    sqlite3_stmt* st = statements[which];
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
}

bool UserDefaults::fail(const std::string& what, int rc)
{
    // The common causes in the user's words; SQLite's own text for the rest.
    std::string why;
    switch (rc & 0xff) {
    case SQLITE_FULL:
        why = "the disk is full";
        break;
    case SQLITE_IOERR:
        why = "the disk reported an error";
        break;
    case SQLITE_READONLY:
        why = "the file can only be read";
        break;
    default:
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    lastError = "The preferences could not " + what + ": " + why + ".";
    platform::nslog("preferences: " + lastError);
    return false;
}

int64_t UserDefaults::integerForKey(const std::string& key)
{
    if (!db)
        return 0;
    sqlite3_stmt* st = prepared(kSelect);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    int64_t value = 0;
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        value = sqlite3_column_int64(st, 0);
    else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("read \"" + key + "\"", rc);
    sqlite3_reset(st);
    return value;
}

bool UserDefaults::boolForKey(const std::string& key)
{
    return integerForKey(key) != 0;
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(const std::string& key)
{
    if (!db)
        return std::nullopt;
    sqlite3_stmt* st = prepared(kSelect);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    std::optional<std::vector<uint8_t>> value;
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_BLOB) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
        const int length = sqlite3_column_bytes(st, 0);
        value.emplace();
        if (bytes && length > 0)
            value->assign(bytes, bytes + length);
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail("read \"" + key + "\"", rc);
    }
    sqlite3_reset(st);
    return value;
}

bool UserDefaults::blockRow(const std::string& key, int64_t* row, size_t* length, bool* failed)
{
    if (!db)
        return false;
    // length() and typeof() of a value read its header only, not the block.
    int rc = SQLITE_OK;
    if (!blockStatement)
        rc = sqlite3_prepare_v3(db,
                                "SELECT rowid, length(value) FROM defaults WHERE key = ?1 AND typeof(value) = 'blob'",
                                -1, SQLITE_PREPARE_PERSISTENT, &blockStatement, nullptr);
    if (rc != SQLITE_OK) {
        if (failed)
            *failed = true;
        return fail("read \"" + key + "\"", rc);
    }
    sqlite3_reset(blockStatement);
    sqlite3_bind_text(blockStatement, 1, key.data(), int(key.size()), SQLITE_STATIC);
    rc = sqlite3_step(blockStatement);
    const bool found = rc == SQLITE_ROW;
    if (found) {
        *row = sqlite3_column_int64(blockStatement, 0);
        *length = size_t(sqlite3_column_int64(blockStatement, 1));
    } else if (rc != SQLITE_DONE) {
        if (failed)
            *failed = true;
        fail("read \"" + key + "\"", rc);
    }
    sqlite3_reset(blockStatement);
    return found;
}

std::optional<size_t> UserDefaults::dataLength(const std::string& key)
{
    int64_t row = 0;
    size_t length = 0;
    if (!blockRow(key, &row, &length))
        return std::nullopt;
    return length;
}

bool UserDefaults::readData(const std::string& key, void* dst, size_t length)
{
    int64_t row = 0;
    size_t stored = 0;
    bool failed = false;
    if (!blockRow(key, &row, &stored, &failed)) {
        // An error of the database has been told; an absent block is told here.
        if (!failed)
            lastError = "The preferences hold no block \"" + key + "\".";
        return false;
    }
    if (stored < length) {
        lastError = "The preferences' block \"" + key + "\" is shorter than " + std::to_string(length) + " bytes.";
        return false;
    }
    if (length > size_t(INT_MAX)) {
        lastError = "The preferences' block \"" + key + "\" is too long to read at once.";
        return false;
    }
    if (length == 0)
        return true;
    // Incremental reading copies the block's pages into dst one by one.
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(db, "main", "defaults", "value", row, 0, &blob);
    if (rc == SQLITE_OK)
        rc = sqlite3_blob_read(blob, dst, int(length), 0);
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        return fail("read \"" + key + "\"", rc);
    return true;
}

bool UserDefaults::contains(const std::string& key)
{
    if (!db)
        return false;
    sqlite3_stmt* st = prepared(kSelect);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("read \"" + key + "\"", rc);
    sqlite3_reset(st);
    return rc == SQLITE_ROW;
}

bool UserDefaults::batchBroken()
{
    // A failed write (a full disk) can make SQLite roll the whole
    // transaction back: a later write of the batch would then be committed
    // on its own, beside the old values. Nothing more of it is written.
    if (batchDepth > 0 && (batchFailed || sqlite3_get_autocommit(db))) {
        batchFailed = true;
        return true;
    }
    return false;
}

bool UserDefaults::store(const std::string& key, int64_t* integer, const void* bytes, size_t length)
{
    if (!ok()) {
        batchFailed = batchDepth > 0;
        return false;
    }
    if (batchBroken())
        return false;
    static const uint8_t empty = 0;
    sqlite3_stmt* st = prepared(kUpsert);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    if (integer)
        sqlite3_bind_int64(st, 2, *integer);
    else // a null pointer would bind NULL; an empty block must stay a block
        sqlite3_bind_blob64(st, 2, length ? bytes : &empty, length, SQLITE_STATIC);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        if (batchDepth > 0)
            batchFailed = true;
        return fail("store \"" + key + "\"", rc);
    }
    return true;
}

bool UserDefaults::setInteger(int64_t value, const std::string& key)
{
    return store(key, &value, nullptr, 0);
}

bool UserDefaults::setBool(bool value, const std::string& key)
{
    int64_t v = value ? 1 : 0;
    return store(key, &v, nullptr, 0);
}

bool UserDefaults::setData(const void* bytes, size_t length, const std::string& key)
{
    if (!bytes && length > 0) {
        lastError = "The preferences could not store \"" + key + "\": no bytes were given.";
        if (batchDepth > 0)
            batchFailed = true;
        return false;
    }
    return store(key, nullptr, bytes, length);
}

bool UserDefaults::setObject(const std::vector<uint8_t>& data, const std::string& key)
{
    return store(key, nullptr, data.data(), data.size());
}

bool UserDefaults::removeObjectForKey(const std::string& key)
{
    if (!ok())
        return false;
    if (batchBroken())
        return false;
    sqlite3_stmt* st = prepared(kDelete);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        if (batchDepth > 0)
            batchFailed = true;
        return fail("remove \"" + key + "\"", rc);
    }
    return true;
}

bool UserDefaults::synchronize()
{
    // Outside a batch every set has already been committed with a full sync.
    return ok();
}

bool UserDefaults::beginBatch()
{
    if (batchDepth++ > 0)
        return true;
    batchFailed = false;
    if (!ok()) {
        batchFailed = true;
        return false;
    }
    sqlite3_stmt* st = prepared(kBegin);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        batchFailed = true;
        return fail("start saving", rc);
    }
    return true;
}

bool UserDefaults::endBatch()
{
    if (batchDepth == 0)
        return false;
    if (--batchDepth > 0)
        return !batchFailed;
    if (!ok())
        return false;
    if (sqlite3_get_autocommit(db))
        return false; // the transaction never started
    if (!batchFailed) {
        sqlite3_stmt* st = prepared(kCommit);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc == SQLITE_DONE)
            return true;
        fail("finish saving", rc);
    }
    sqlite3_stmt* st = prepared(kRollback);
    sqlite3_step(st);
    sqlite3_reset(st);
    platform::nslog("preferences: a save was abandoned; the values before it were kept");
    return false;
}

UserDefaults::Batch::Batch(UserDefaults& defaults) : owner(&defaults), open(true)
{
    owner->beginBatch();
}

UserDefaults::Batch::~Batch()
{
    commit();
}

bool UserDefaults::Batch::commit()
{
    if (!open)
        return false;
    open = false;
    return owner->endBatch();
}
