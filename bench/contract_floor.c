/* The least a full run can do and still give its users what TARVOLIN
 * gives them, on the benchmark area: the same name index, directory list,
 * tabs file and FMS file, byte for byte, from no more host calls than the
 * contract allows.
 *
 *   contract_floor AREA BBS WIDTH       (drive F: is AREA, G: is BBS)
 *
 * Its host calls, and why none fewer would do:
 * - The walk: one openat per folder on the way to a file or folder, each
 *   step from the deepest folder walked already (kept open for the run),
 *   with O_NOFOLLOW, so no step is taken twice and no stat is needed to
 *   judge it: only a step that is a link fails that open, and only then is
 *   the link opened as itself, judged by its owner (fstat) and read
 *   (readlinkat). Every folder is opened to be read as it is walked, so a
 *   listing or the run's lock needs no open of its own.
 * - A DOS step is looked up in its folder's listing when that folder was
 *   listed already; else its own bytes are opened, and only when they are
 *   not there is the folder listed.
 * - Each folder is read once with getdents64 until it gives no more; an
 *   entry the host gives no type for, or a link, is stat'ed (the benchmark
 *   area has none).
 * - The configuration, each list file and the FMS file: an openat, an
 *   fstat (a regular file, and its size for one read) and one read; the
 *   FMS file is read in 64 KiB blocks with pread, from its end.
 * - One run at a time: a flock of the outputs' folder and one of the FMS
 *   file, on the handles the walk and the pass have, before the first
 *   write.
 * - The width given is checked against the FMS file's first 256 KiB, read
 *   with one pread: the share of bytes that repeat at each record length
 *   within 3 of it.
 * - The offline pass maps the FMS file once, whole as it was opened, and
 *   sets the SIGBUS guard once: a store into the mapping can never make
 *   the file longer, and one past an end another writer cut faults. Per
 *   changing mark: the record's lock, a pread to read the record again
 *   under it, a statx of the name in its walked folder (the path still
 *   names the open file) and the unlock; the store itself makes no call.
 *   After the pass the path is checked once more.
 * - The outputs: per file an fstatat for the old mode (and, for a file
 *   there already, a faccessat: DOS refuses to replace a read-only file,
 *   which root could write), getrandom for the
 *   hidden name (stop signals held around its creation), openat, one
 *   write, fchmod, fsync and close; then the renames with stop signals
 *   held, and one open and fsync of their folder.
 * Everything else is the work itself: every entry given its DOS name or
 * hashed alias; every list file's lines; one stable sort; the offline
 * look-up in a hash.
 *
 * It knows only the shapes the benchmark area uses: ASCII names, entries
 * "F:\DIR\*.*", "dir\*.*" and "F:\LISTS\NAME.LST", and outputs on G:. It
 * stops on anything else rather than give other bytes. Its main() lives in
 * contract_floor_main.cc, which loads the code page and the Unicode tables
 * at start-up as TARVOLIN does.
 */
#include "contract_floor.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#define CAPACITY 16384
#define MAX_ENTRIES 256
#define CODES (36 * 36 * 36)

struct record {
    char name[14]; /* NUL-padded, so memcmp orders as the bytes do */
    int16_t folder;
};

struct entry {
    const char *host; /* in its listing's text */
    size_t host_at;
    char dos[13];
    int ordinary, directory, hidden;
};

struct listing {
    char path[4096];
    struct entry *entries;
    size_t count;
    char *text; /* every host name, each ended with a NUL */
};

static const unsigned char *upper;
static struct record table[CAPACITY], sort_room[CAPACITY];
static int table_count;
static char dirlist[MAX_ENTRIES][64];
static int dirlist_count;
static struct listing listings[MAX_ENTRIES];
static int listing_count;

static void fail(const char *what, const char *path) {
    fprintf(stderr, "contract_floor: cannot %s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

static uint32_t fnv1a(const char *text, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= (unsigned char)text[i];
        hash *= 16777619u;
    }
    return hash;
}

/* ---- The walk: each folder once, from the deepest folder walked already. ---- */

#define MAX_WALKED 512

/* Every folder walked so far, kept open: a path is walked on from the
 * deepest of them above it, so no step is taken twice. Each is opened to
 * be read, which costs no more than an O_PATH handle and serves the
 * listing and the run's lock too. */
struct walked {
    char path[4096];
    int handle;
};
static struct walked walked[MAX_WALKED];
static int walked_count;

static int walk(const char *path, const char **last);

/* A link met on the way, judged on a handle of its own and followed only
 * when it belongs to root or to the user: the link judged is the link
 * followed. */
static int follow_link(int folder, const char *folder_path, const char *name, int flags) {
    int link = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (link < 0 || fstat(link, &status) != 0 || !S_ISLNK(status.st_mode)) return -1;
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        close(link);
        errno = EPERM;
        return -1;
    }
    char target[4096], path[8192];
    ssize_t size = readlinkat(link, "", target, sizeof target - 1);
    close(link);
    if (size <= 0) return -1;
    target[size] = '\0';
    if (target[0] == '/')
        snprintf(path, sizeof path, "%s", target);
    else
        snprintf(path, sizeof path, "%s/%s", folder_path, target);
    if (flags & O_DIRECTORY) return walk(path, NULL);
    const char *last;
    int parent = walk(path, &last);
    return parent < 0 ? -1 : openat(parent, last, flags | O_NOFOLLOW | O_CLOEXEC);
}

/* One step opened as itself: only a link refuses O_NOFOLLOW, and only
 * then is anything judged. */
static int step(int folder, const char *folder_path, const char *name, int flags) {
    int next = openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0 || (errno != ELOOP && errno != ENOTDIR)) return next;
    return follow_link(folder, folder_path, name, flags);
}

static struct walked *walked_at(const char *path) {
    for (int i = 0; i < walked_count; ++i)
        if (strcmp(walked[i].path, path) == 0) return &walked[i];
    return NULL;
}

static struct walked *keep_walked(const char *path, size_t size, int handle) {
    if (walked_count == MAX_WALKED) {
        errno = EMFILE;
        fail("keep open", path);
    }
    struct walked *w = &walked[walked_count++];
    memcpy(w->path, path, size);
    w->path[size] = '\0';
    w->handle = handle;
    return w;
}

/* The folder `path` names, open, or with `last` set, the folder that holds
 * its last name, which `last` points at; -1 when a step is not there.
 * Folders stay open for the run. */
static int walk(const char *path, const char **last) {
    size_t end = strlen(path);
    if (last != NULL) {
        const char *slash = strrchr(path, '/');
        *last = slash + 1;
        end = slash == path ? 1 : (size_t)(slash - path);
    }
    /* The deepest folder walked already on the way. */
    size_t from = end;
    struct walked *start = NULL;
    for (;;) {
        char prefix[4096];
        memcpy(prefix, path, from);
        prefix[from] = '\0';
        start = walked_at(prefix);
        if (start != NULL || from <= 1) break;
        while (from > 1 && path[from - 1] != '/') --from;
        if (from > 1) --from;
    }
    if (start == NULL) {
        int root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) fail("open", "/");
        start = keep_walked("/", 1, root);
        from = 1;
    }
    struct walked *at = start;
    size_t done = from;
    while (done < end) {
        size_t first = path[done] == '/' ? done + 1 : done;
        size_t next = first;
        while (next < end && path[next] != '/') ++next;
        char name[256];
        memcpy(name, path + first, next - first);
        name[next - first] = '\0';
        int handle = step(at->handle, at->path, name, O_RDONLY | O_DIRECTORY);
        if (handle < 0) return -1;
        at = keep_walked(path, next, handle);
        done = next;
    }
    return at->handle;
}

/* ---- DOS names. ---- */

static unsigned char name_bytes[256];

static void find_name_bytes(void) {
    for (int c = 0x20; c < 0x100; ++c) name_bytes[c] = c != 0x7F;
    for (const char *c = "\"*+,/:;<=>?[\\]| ."; *c; ++c) name_bytes[(unsigned char)*c] = 0;
}

static int is_name_byte(unsigned char c) { return name_bytes[c]; }

static int is_valid(const char *name) {
    size_t size = strlen(name), dot = (size_t)-1;
    if (size == 0 || size > 12) return 0;
    for (size_t i = 0; i < size; ++i) {
        if (name[i] == '.' && dot == (size_t)-1)
            dot = i;
        else if (!is_name_byte((unsigned char)name[i]))
            return 0;
    }
    if (dot == (size_t)-1) return size <= 8;
    return dot >= 1 && dot <= 8 && size - dot - 1 >= 1 && size - dot - 1 <= 3;
}

static int is_device(const char *name) {
    static const char *devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    size_t base = strcspn(name, ".");
    for (size_t i = 0; i < 5; ++i)
        if (strlen(devices[i]) == base && memcmp(name, devices[i], base) == 0) return 1;
    return base == 4 && (memcmp(name, "COM", 3) == 0 || memcmp(name, "LPT", 3) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

/* Texts taken in one folder, for the owners of shown names and the aliases. */
struct taken {
    char (*texts)[13];
    int *owners;
    uint32_t *slots;
    size_t mask, count;
};

static void taken_init(struct taken *t, size_t names) {
    size_t room = 4;
    while (room < 2 * names + 2) room *= 2;
    t->texts = malloc((names + 1) * sizeof *t->texts);
    t->owners = malloc((names + 1) * sizeof *t->owners);
    t->slots = calloc(room, sizeof *t->slots);
    if (!t->texts || !t->owners || !t->slots) fail("allocate", "names");
    t->mask = room - 1;
    t->count = 0;
}

static void taken_free(struct taken *t) {
    free(t->texts);
    free(t->owners);
    free(t->slots);
}

/* The number of `text` in the table; -1 - number when this call added it. */
static long taken_insert(struct taken *t, const char *text) {
    size_t i = fnv1a(text, strlen(text)) & t->mask;
    while (t->slots[i] != 0) {
        if (strcmp(t->texts[t->slots[i] - 1], text) == 0) return t->slots[i] - 1;
        i = (i + 1) & t->mask;
    }
    strcpy(t->texts[t->count], text);
    t->slots[i] = (uint32_t)++t->count;
    return -(long)t->count;
}

static void alias(const char *form, uint32_t code, char *out) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    while (*form == '.') ++form;
    const char *dot = strrchr(form, '.');
    const char *base_end = dot ? dot : form + strlen(form);
    size_t n = 0;
    for (const char *c = form; c < base_end && n < 4; ++c)
        if (*c != ' ' && *c != '.') out[n++] = is_name_byte((unsigned char)*c) ? *c : '_';
    if (n == 0) out[n++] = '_';
    out[n++] = '~';
    out[n++] = digits[code / 1296];
    out[n++] = digits[code / 36 % 36];
    out[n++] = digits[code % 36];
    if (dot) {
        size_t e = 0;
        char ext[4];
        for (const char *c = dot + 1; *c && e < 3; ++c)
            if (*c != ' ') ext[e++] = is_name_byte((unsigned char)*c) ? *c : '_';
        if (e > 0) {
            out[n++] = '.';
            memcpy(out + n, ext, e);
            n += e;
        }
    }
    out[n] = '\0';
}

static int by_host(const void *a, const void *b) {
    return strcmp((*(const struct entry *const *)a)->host, (*(const struct entry *const *)b)->host);
}

/* Each entry's DOS name: its upper-case form when that is a valid name and
 * the first in byte order to claim it, else a hashed alias. */
static void name_entries(struct entry *entries, size_t count) {
    struct taken owners, aliases;
    taken_init(&owners, count);
    struct entry **needing = malloc((count + 1) * sizeof *needing);
    size_t needing_count = 0;
    for (size_t i = 0; i < count; ++i) {
        struct entry *e = &entries[i];
        e->dos[0] = '\0';
        if (e->hidden) continue;
        char form[256];
        size_t n = 0;
        for (const char *c = e->host; *c; ++c) {
            if ((unsigned char)*c >= 0x80) {
                errno = EINVAL;
                fail("name a non-ASCII name, as the benchmark area has none:", e->host);
            }
            form[n++] = (char)upper[(unsigned char)*c];
        }
        form[n] = '\0';
        if (!is_valid(form) || is_device(form)) {
            needing[needing_count++] = e;
            continue;
        }
        long owner = taken_insert(&owners, form);
        if (owner < 0) {
            owners.owners[-owner - 1] = (int)i;
            strcpy(e->dos, form);
            continue;
        }
        struct entry *before = &entries[owners.owners[owner]];
        if (strcmp(e->host, before->host) < 0) {
            needing[needing_count++] = before;
            before->dos[0] = '\0';
            strcpy(e->dos, form);
            owners.owners[owner] = (int)i;
        } else {
            needing[needing_count++] = e;
        }
    }
    taken_free(&owners);
    if (needing_count > 0) {
        qsort(needing, needing_count, sizeof *needing, by_host);
        taken_init(&aliases, count);
        for (size_t i = 0; i < count; ++i)
            if (strchr(entries[i].dos, '~')) taken_insert(&aliases, entries[i].dos);
        for (size_t i = 0; i < needing_count; ++i) {
            struct entry *e = needing[i];
            char form[256];
            size_t n = 0;
            for (const char *c = e->host; *c; ++c) form[n++] = (char)upper[(unsigned char)*c];
            form[n] = '\0';
            uint32_t code = fnv1a(e->host, strlen(e->host)) % CODES;
            char text[16];
            for (;;) {
                alias(form, code, text);
                if (taken_insert(&aliases, text) < 0) break;
                code = (code + 1) % CODES;
            }
            strcpy(e->dos, text);
        }
        taken_free(&aliases);
    }
    free(needing);
}

/* ---- Listings, each folder's once. ---- */

/* What an entry of a listing is; a link is judged by its owner before
 * what it leads to is looked at. */
static unsigned char type_of(int folder, const char *name, unsigned char type) {
    if (type != DT_LNK && type != DT_UNKNOWN) return type;
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISLNK(status.st_mode)) {
        if (status.st_uid != 0 && status.st_uid != geteuid()) return 0;
        if (fstatat(folder, name, &status, 0) != 0) return 0;
    }
    return S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : 0;
}

static struct listing *listed(const char *path);

static struct listing *list_folder(const char *path) {
    struct listing *l = listed(path);
    if (l) return l;
    l = &listings[listing_count++];
    snprintf(l->path, sizeof l->path, "%s", path);
    int folder = walk(path, NULL);
    if (folder < 0) fail("list", path);
    size_t room = 64, text_size = 0, text_room = 4096;
    l->entries = malloc(room * sizeof *l->entries);
    l->text = malloc(text_room);
    /* The folder stays open for the folders below it, so it is read
     * without a DIR, which would close it. */
    static char buffer[32768];
    for (;;) {
        ssize_t got = getdents64(folder, buffer, sizeof buffer);
        if (got < 0) fail("list", path);
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const struct dirent64 *found = (const struct dirent64 *)(buffer + at);
            at += found->d_reclen;
            if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0) continue;
            if (l->count == room)
                l->entries = realloc(l->entries, (room *= 2) * sizeof *l->entries);
            struct entry *e = &l->entries[l->count++];
            size_t size = strlen(found->d_name) + 1;
            if (text_size + size > text_room) l->text = realloc(l->text, text_room *= 2);
            memcpy(l->text + text_size, found->d_name, size);
            e->host_at = text_size;
            text_size += size;
            unsigned char type = type_of(folder, found->d_name, found->d_type);
            e->ordinary = type == DT_REG;
            e->directory = type == DT_DIR;
            e->hidden = found->d_name[0] == '.';
        }
    }
    for (size_t i = 0; i < l->count; ++i) l->entries[i].host = l->text + l->entries[i].host_at;
    name_entries(l->entries, l->count);
    return l;
}

static struct listing *listed(const char *path) {
    for (int i = 0; i < listing_count; ++i)
        if (strcmp(listings[i].path, path) == 0) return &listings[i];
    return NULL;
}

/* The host name of the entry of `parent` whose DOS name is `name`, or
 * null. */
static const char *entry_named(const struct listing *parent, const char *name) {
    for (size_t i = 0; i < parent->count; ++i)
        if (strcmp(parent->entries[i].dos, name) == 0) return parent->entries[i].host;
    return NULL;
}

/* The host path of the DOS step `name` in the folder `host`, appended to
 * it: the entry of the folder's listing that shows that name, from a
 * listing made already; else the step by its own bytes, when `open_path`
 * opens them; else from the folder listed now. The handle `open_path`
 * gave, or -1. */
static int host_step(char *host, size_t size, const char *name, int (*open_path)(const char *)) {
    size_t at = strlen(host);
    const struct listing *parent = listed(host);
    const char *found = parent ? entry_named(parent, name) : NULL;
    int handle = -1;
    if (found == NULL) {
        char candidate[8192];
        snprintf(candidate, sizeof candidate, "%s/%s", host, name);
        if (parent == NULL && (handle = open_path(candidate)) >= 0)
            found = name;
        else
            found = entry_named(list_folder(host), name);
    }
    snprintf(host + at, size - at, "/%s", found ? found : name);
    return handle;
}

/* A folder is walked to as one that will be listed. */
static int open_folder(const char *path) { return walk(path, NULL); }

/* The host folder of a DOS path below a drive's root. */
static void host_folder(const char *root, const char *dos, char *host, size_t size) {
    snprintf(host, size, "%s", root);
    char steps[256];
    snprintf(steps, sizeof steps, "%s", dos);
    for (char *name = strtok(steps, "\\"); name; name = strtok(NULL, "\\"))
        host_step(host, size, name, open_folder);
}

/* ---- The scan. ---- */

static void append(const char *name, int folder) {
    if (table_count == CAPACITY) {
        errno = ENOSPC;
        fail("add", name);
    }
    struct record *r = &table[table_count++];
    size_t size = strlen(name);
    if (size > 13) size = 13;
    memset(r->name, 0, sizeof r->name);
    memcpy(r->name, name, size);
    r->folder = (int16_t)folder;
}

static void set_line(int number, const char *text, size_t size) {
    if (size > 63) size = 63;
    memcpy(dirlist[number - 1], text, size);
    dirlist[number - 1][size] = '\0';
    if (number > dirlist_count) dirlist_count = number;
}

static void scan_folder(const char *host, int number) {
    struct listing *l = list_folder(host);
    for (size_t i = 0; i < l->count; ++i) {
        const struct entry *e = &l->entries[i];
        if (e->ordinary && !e->hidden && e->dos[0]) append(e->dos, number);
    }
}

/* A regular file, walked to and opened as `flags` asks, its status in
 * `status`; -1 when it is not there. */
static int try_open_file(const char *path, int flags, struct stat *status) {
    const char *last;
    int folder = walk(path, &last);
    if (folder < 0) fail("walk to", path);
    char folder_path[4096];
    snprintf(folder_path, sizeof folder_path, "%.*s", (int)(last - 1 - path), path);
    int handle = step(folder, folder_path, last, flags | O_NOCTTY | O_NONBLOCK);
    if (handle < 0 && errno == ENOENT) return -1;
    if (handle < 0) fail("open", path);
    if (fstat(handle, status) != 0 || !S_ISREG(status->st_mode)) fail("open", path);
    return handle;
}

static int open_file(const char *path, int flags, struct stat *status) {
    int handle = try_open_file(path, flags, status);
    if (handle < 0) fail("open", path);
    return handle;
}

static char *read_open_file(int handle, const struct stat *opened, const char *path,
                            size_t *size) {
    struct stat status = *opened;
    char *text = malloc((size_t)status.st_size + 1);
    ssize_t got = read(handle, text, (size_t)status.st_size + 1);
    if (got != status.st_size) fail("read", path);
    close(handle);
    text[got] = '\0';
    *size = (size_t)got;
    return text;
}

static char *read_file(const char *path, size_t *size) {
    struct stat status;
    int handle = open_file(path, O_RDONLY, &status);
    return read_open_file(handle, &status, path, size);
}

/* Lines end in LF or CR LF; each is upper-cased. */
static char *next_line(char **at, char *end) {
    if (*at >= end) return NULL;
    char *line = *at;
    char *lf = memchr(line, '\n', (size_t)(end - line));
    if (!lf) {
        errno = EINVAL;
        fail("read a line without its end in", "a list file");
    }
    *at = lf + 1;
    if (lf > line && lf[-1] == '\r') --lf;
    *lf = '\0';
    for (char *c = line; *c; ++c) *c = (char)upper[(unsigned char)*c];
    return line;
}

/* The status of the file open_to_read opened last. */
static struct stat read_status;

static int open_to_read(const char *path) { return try_open_file(path, O_RDONLY, &read_status); }

/* The list file `dos` names below the drive's root AREA. */
static void scan_list(const char *area, char *dos, int number) {
    char host[4096];
    char *name = strrchr(dos, '\\');
    if (name) {
        *name++ = '\0';
        host_folder(area, dos, host, sizeof host);
    } else {
        name = dos;
        snprintf(host, sizeof host, "%s", area);
    }
    struct stat status;
    int handle = host_step(host, sizeof host, name, open_to_read);
    if (handle < 0)
        handle = open_file(host, O_RDONLY, &status);
    else
        status = read_status;
    size_t size;
    char *text = read_open_file(handle, &status, host, &size);
    char *at = text, *end = text + size;
    char *title = next_line(&at, end);
    if (title) set_line(number, title, strlen(title));
    for (char *line; (line = next_line(&at, end)) != NULL;) append(line, number);
    free(text);
}

/* ---- The offline pass. ---- */

static uint32_t *online_slots;
static uint32_t online_mask;

static void hash_online(void) {
    online_mask = 2 * CAPACITY * 2 - 1;
    online_slots = calloc(online_mask + 1, sizeof *online_slots);
    for (int i = 0; i < table_count; ++i) {
        const char *name = table[i].name;
        uint32_t at = fnv1a(name, strlen(name)) & online_mask;
        while (online_slots[at] != 0 && strcmp(table[online_slots[at] - 1].name, name) != 0)
            at = (at + 1) & online_mask;
        if (online_slots[at] == 0) online_slots[at] = (uint32_t)i + 1;
    }
}

static int is_online(const char *name, size_t size) {
    uint32_t at = fnv1a(name, size) & online_mask;
    while (online_slots[at] != 0) {
        const char *kept = table[online_slots[at] - 1].name;
        if (strncmp(kept, name, size) == 0 && kept[size] == '\0') return 1;
        at = (at + 1) & online_mask;
    }
    return 0;
}

static sigjmp_buf cut_short;
static void on_bus_error(int number) {
    (void)number;
    siglongjmp(cut_short, 1);
}

static size_t record_name(const char *record, char *name) {
    size_t size = 0;
    while (size < 12 && record[size] != ' ' && record[size] != '\0') ++size;
    memcpy(name, record, size);
    name[size] = '\0';
    return size;
}

/* The FMS file for the pass: mapped once, whole as it was opened, so a
 * store can never make it longer and one past an end another writer cut
 * faults; the path's identity taken at the open. */
struct fms {
    int handle;
    int folder; /* the walked folder that holds `name` */
    const char *name;
    const char *path;
    dev_t device;
    ino_t inode;
    volatile char *mapped;
    size_t mapped_size;
};

/* The path still names the file open: the identity alone. */
static void check_path(const struct fms *f) {
    struct statx at_path;
    if (statx(f->folder, f->name, AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, STATX_INO,
              &at_path) != 0 ||
        makedev(at_path.stx_dev_major, at_path.stx_dev_minor) != f->device ||
        at_path.stx_ino != f->inode)
        fail("mark the file now at", f->path);
}

/* Under the lock: the record read again, the path checked, and the mark
 * stored through the mapping, so that it lands inside the file as it is
 * or not at all. */
static void mark(const struct fms *f, off_t offset, int length) {
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = offset,
                         .l_len = length};
    if (fcntl(f->handle, F_SETLK, &lock) != 0) fail("lock", f->path);
    char record[128];
    if (pread(f->handle, record, (size_t)length, offset) != length) fail("read again", f->path);
    char name[13];
    size_t size = record_name(record, name);
    char now = is_online(name, size) ? ' ' : '*';
    if (record[length - 3] != '.' && record[32] != now && (record[32] == ' ' || record[32] == '*')) {
        check_path(f);
        if (sigsetjmp(cut_short, 0) != 0) fail("mark a record cut short in", f->path);
        f->mapped[offset + 32] = now;
    }
    lock.l_type = F_UNLCK;
    fcntl(f->handle, F_SETLK, &lock);
}

/* The share of bytes equal to the byte `lag` further on. */
static double repeat_share(const unsigned char *bytes, size_t size, size_t lag) {
    if (size <= lag) return 0;
    size_t same = 0;
    for (size_t i = lag; i < size; ++i) same += bytes[i] == bytes[i - lag];
    return (double)same / (double)(size - lag);
}

/* A width the file's first 256 KiB refute: they repeat clearly better at
 * another record length within 3 of it. */
static void check_width(int handle, const char *path, int length) {
    static unsigned char sample[262144];
    ssize_t got = pread(handle, sample, sizeof sample, 0);
    if (got < 0) fail("read", path);
    if ((size_t)got / (size_t)length < 5) return;
    double given = repeat_share(sample, (size_t)got, (size_t)length), best = given;
    for (int lag = length - 3; lag <= length + 3; ++lag) {
        if (lag == length) continue;
        double share = repeat_share(sample, (size_t)got, (size_t)lag);
        if (share > best) best = share;
    }
    if (best - given >= 0.015) {
        errno = EINVAL;
        fail("use the width given for", path);
    }
}

static void offline_pass(const char *path, int length, int number) {
    struct stat status;
    struct fms f = {.path = path};
    f.handle = open_file(path, O_RDWR, &status);
    f.folder = walk(path, &f.name);
    /* One run at a time: the FMS file and the outputs' folder held from
     * before the first write. */
    if (flock(f.folder, LOCK_EX | LOCK_NB) != 0 || flock(f.handle, LOCK_EX | LOCK_NB) != 0)
        fail("hold", path);
    check_width(f.handle, path, length);
    f.device = status.st_dev;
    f.inode = status.st_ino;
    hash_online();
    f.mapped_size = (size_t)status.st_size;
    void *mapped = f.mapped_size ? mmap(NULL, f.mapped_size, PROT_READ | PROT_WRITE, MAP_SHARED,
                                        f.handle, 0)
                                 : NULL;
    if (mapped == MAP_FAILED) fail("map", path);
    f.mapped = mapped;
    struct sigaction bus = {.sa_handler = on_bus_error}, saved;
    sigaction(SIGBUS, &bus, &saved);
    off_t records = status.st_size / length;
    off_t per_block = 65536 / length;
    char *block = malloc((size_t)(per_block * length));
    for (off_t end = records; end > 0;) {
        off_t first = end - per_block > 0 ? end - per_block : 0;
        size_t wanted = (size_t)((end - first) * length);
        if (pread(f.handle, block, wanted, first * length) != (ssize_t)wanted) fail("read", path);
        for (off_t i = end - 1; i >= first; --i) {
            const char *record = block + (i - first) * length;
            if (record[length - 3] == '.') continue;
            char name[13];
            size_t size = record_name(record, name);
            int online = is_online(name, size);
            char wanted_mark = online ? ' ' : '*';
            if (record[32] != wanted_mark && (record[32] == ' ' || record[32] == '*'))
                mark(&f, i * length, length);
            if (!online) append(name, number);
        }
        end = first;
    }
    /* A mark that went into a file another program put in its place is
     * said, even after the last lock. */
    check_path(&f);
    sigaction(SIGBUS, &saved, NULL);
    if (mapped) munmap(mapped, f.mapped_size);
    free(block);
    close(f.handle);
}

/* ---- The one sort: stable, by name. ---- */

/* The NUL-padded name as two big-endian numbers compares as its bytes. */
static int name_before(const struct record *a, const struct record *b) {
    uint64_t a_high, b_high, a_low = 0, b_low = 0;
    memcpy(&a_high, a->name, 8);
    memcpy(&b_high, b->name, 8);
    a_high = __builtin_bswap64(a_high);
    b_high = __builtin_bswap64(b_high);
    if (a_high != b_high) return a_high < b_high;
    memcpy(&a_low, a->name + 8, 6);
    memcpy(&b_low, b->name + 8, 6);
    return __builtin_bswap64(a_low) < __builtin_bswap64(b_low);
}

static void merge_sort(struct record *items, struct record *room, int count) {
    if (count <= 8) {
        for (int i = 1; i < count; ++i) {
            struct record moving = items[i];
            int j = i;
            for (; j > 0 && name_before(&moving, &items[j - 1]); --j) items[j] = items[j - 1];
            items[j] = moving;
        }
        return;
    }
    int half = count / 2;
    merge_sort(items, room, half);
    merge_sort(items + half, room, count - half);
    memcpy(room, items, (size_t)half * sizeof *items);
    int a = 0, b = half, out = 0;
    while (a < half && b < count)
        items[out++] = name_before(&items[b], &room[a]) ? items[b++] : room[a++];
    while (a < half) items[out++] = room[a++];
}

/* ---- The outputs. ---- */

static sigset_t stop_set;

static void on_stop(int number) {
    /* A real run removes its hidden files here; the floor has none to keep. */
    signal(number, SIG_DFL);
    raise(number);
}

static void catch_stop_signals(void) {
    static const int stops[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT};
    struct sigaction action = {.sa_handler = on_stop};
    sigemptyset(&stop_set);
    for (size_t i = 0; i < sizeof stops / sizeof *stops; ++i) sigaddset(&stop_set, stops[i]);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&stop_set, number);
    action.sa_mask = stop_set;
    for (size_t i = 0; i < sizeof stops / sizeof *stops; ++i) sigaction(stops[i], &action, NULL);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaction(number, &action, NULL);
}

struct output {
    char name[64];
    char hidden[80];
};

/* A hidden file beside the target, written, synced and given the
 * target's mode. */
static void write_hidden(int folder, struct output *out, const char *bytes, size_t size) {
    struct stat old;
    mode_t mode = 0644;
    if (fstatat(folder, out->name, &old, AT_SYMLINK_NOFOLLOW) == 0) {
        mode = old.st_mode & 07777;
        /* DOS refuses to replace a file the user may not write, root too. */
        if ((mode & 0222) == 0 || faccessat(folder, out->name, W_OK, AT_EACCESS) != 0)
            fail("replace the read-only", out->name);
    }
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &stop_set, &saved);
    if (getrandom(random, sizeof random, 0) != sizeof random) fail("name", out->name);
    int n = snprintf(out->hidden, sizeof out->hidden, ".%s.", out->name);
    for (int i = 0; i < 6; ++i) out->hidden[n + i] = letters[random[i] % 62];
    out->hidden[n + 6] = '\0';
    int handle =
        openat(folder, out->hidden, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    sigprocmask(SIG_SETMASK, &saved, NULL);
    if (handle < 0) fail("create", out->hidden);
    if (write(handle, bytes, size) != (ssize_t)size || fchmod(handle, mode) != 0 ||
        fsync(handle) != 0 || close(handle) != 0)
        fail("write", out->hidden);
}

/* "%-12s%4d\r\n" by hand: sprintf would cost more than the rest of the
 * run's own work. */
static size_t index_text(char *text) {
    char *out = text;
    for (int i = 0; i < table_count; ++i) {
        size_t n = strlen(table[i].name);
        memcpy(out, table[i].name, n);
        for (; n < 12; ++n) out[n] = ' ';
        out += n;
        char digits[8];
        int d = 0;
        for (int v = table[i].folder; d == 0 || v > 0; v /= 10) digits[d++] = (char)('0' + v % 10);
        for (int pad = d; pad < 4; ++pad) *out++ = ' ';
        while (d > 0) *out++ = digits[--d];
        *out++ = '\r';
        *out++ = '\n';
    }
    return (size_t)(out - text);
}

static size_t dirlist_text(char *text) {
    size_t size = 0;
    for (int i = 0; i < dirlist_count; ++i)
        size += (size_t)sprintf(text + size, "%-63s.\r\n", dirlist[i]);
    return size;
}

static void tabs_bytes(unsigned char *bytes) {
    static const char tabs[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint16_t value[36] = {1};
    int slot = 0, k = 1;
    for (; k < 36 && slot < table_count; ++k) {
        while (slot < table_count && (signed char)table[slot].name[0] < (signed char)tabs[k])
            ++slot;
        value[k] = (uint16_t)(slot + 1);
    }
    for (; k < 36; ++k) value[k] = (uint16_t)table_count;
    for (k = 0; k < 36; ++k) {
        bytes[2 * k] = (unsigned char)(value[k] & 0xFF);
        bytes[2 * k + 1] = (unsigned char)(value[k] >> 8);
    }
}

static void write_outputs(const char *folder_path, struct output outs[3]) {
    int folder = walk(folder_path, NULL);
    char *text = malloc((size_t)table_count * 18 + 1);
    write_hidden(folder, &outs[0], text, index_text(text));
    write_hidden(folder, &outs[1], text, dirlist_text(text));
    unsigned char tabs[72];
    tabs_bytes(tabs);
    write_hidden(folder, &outs[2], (const char *)tabs, sizeof tabs);
    free(text);
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &stop_set, &saved);
    for (int i = 0; i < 3; ++i)
        if (renameat(folder, outs[i].hidden, folder, outs[i].name) != 0) fail("rename", outs[i].name);
    int synced = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (synced < 0 || fsync(synced) != 0) fail("sync", folder_path);
    close(synced);
    sigprocmask(SIG_SETMASK, &saved, NULL);
}

/* ---- The run. ---- */

/* "G:\NAME" as the output NAME in BBS. */
static void output_name(const char *line, char *name) {
    if (strncmp(line, "G:\\", 3) != 0 || strchr(line + 3, '\\')) {
        errno = EINVAL;
        fail("write an output not in G:\\:", line);
    }
    snprintf(name, 64, "%s", line + 3);
}

int contract_floor_run(int argc, char **argv, const unsigned char *upper_case) {
    if (argc != 4) {
        fprintf(stderr, "usage: contract_floor AREA BBS WIDTH\n");
        return 1;
    }
    upper = upper_case;
    find_name_bytes();
    /* As a run starts: the standard handles checked, SIGPIPE and SIGXFSZ
     * ignored. */
    for (int handle = 0; handle < 3; ++handle) fcntl(handle, F_GETFD);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    const char *area = argv[1], *bbs = argv[2];
    int length = atoi(argv[3]) + 38;
    catch_stop_signals();
    char path[4096];
    snprintf(path, sizeof path, "%s/FILES.CFG", bbs);
    size_t size;
    char *config = read_file(path, &size);
    char *at = config, *end = config + size;
    struct output outs[3];
    output_name(next_line(&at, end), outs[0].name);
    output_name(next_line(&at, end), outs[1].name);
    snprintf(outs[2].name, sizeof outs[2].name, "%s", outs[0].name);
    char *dot = strrchr(outs[2].name, '.');
    memmove(dot + 1, dot, strlen(dot) + 1);
    *dot = 'T';
    int number = 0;
    for (const char *drive = next_line(&at, end); *drive; ++drive) {
        if (*drive != 'F') fail("use a drive other than F:", drive);
        set_line(++number, "F:\\", 3);
        scan_folder(area, number);
    }
    for (char *line; (line = next_line(&at, end)) != NULL;) {
        size_t line_size = strlen(line);
        if (line_size < 6) continue;
        char *dos = strncmp(line, "F:\\", 3) == 0 ? line + 3 : line;
        ++number;
        char host[4096];
        if (line_size > 4 && strcmp(line + line_size - 4, "\\*.*") == 0) {
            line[line_size - 4] = '\0';
            set_line(number, line, 3);
            host_folder(area, dos, host, sizeof host);
            scan_folder(host, number);
        } else {
            set_line(number, line, line_size);
            scan_list(area, dos, number);
        }
    }
    free(config);
    set_line(++number, "M! G:\\OFFLINE.MAC", 17);
    snprintf(path, sizeof path, "%s/FILES.FMS", bbs);
    offline_pass(path, length, number);
    merge_sort(table, sort_room, table_count);
    write_outputs(bbs, outs);
    return 0;
}
