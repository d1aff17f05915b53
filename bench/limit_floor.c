/* The least a full run can do on the benchmark area: list every folder
 * once, read every list file once, sort all the names, read the FMS file
 * once, and write three files durably (each written, synced and renamed
 * into place, then their folder synced once). What a run does beyond this
 * is what it costs over the limit.
 *
 *   limit_floor OUT_DIR FMS FOLDER... -- LIST_FILE...
 *
 * The name index gets one 18-byte line per name, the directory list one
 * line per folder, the tabs file 72 bytes, as a run writes them.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* A name and its folder's number, in place: no allocation per name. */
#ifndef BLOCK
#define BLOCK (64 * 1024)
#endif

struct name {
    char text[14];
    unsigned short folder;
};

static struct name *names;
static size_t name_count, name_room;

static void fail(const char *what, const char *path) {
    perror(path);
    fprintf(stderr, "limit_floor: cannot %s %s\n", what, path);
    exit(1);
}

static void add_name(const char *text, size_t length, int folder) {
    if (name_count == name_room) {
        name_room = name_room ? 2 * name_room : 4096;
        names = realloc(names, name_room * sizeof *names);
        if (!names) fail("grow the table for", text);
    }
    if (length > 13) length = 13;
    memcpy(names[name_count].text, text, length);
    names[name_count].text[length] = '\0';
    names[name_count].folder = (unsigned short)folder;
    name_count++;
}

static void list_folder(const char *path, int folder) {
    DIR *dir = opendir(path);
    if (!dir) fail("list", path);
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_type == DT_REG) add_name(entry->d_name, strlen(entry->d_name), folder);
    }
    closedir(dir);
}

/* The whole file in one read, NUL-terminated. */
static char *read_whole(const char *path) {
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) fail("open", path);
    char *data = malloc((size_t)st.st_size + 1);
    if (!data || read(fd, data, (size_t)st.st_size) != st.st_size) fail("read", path);
    close(fd);
    data[st.st_size] = '\0';
    return data;
}

/* Read once, block by block, as a run reads it. */
static void read_through(const char *path) {
    static char block[BLOCK];
    int fd = open(path, O_RDONLY);
    if (fd < 0) fail("open", path);
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) continue;
    if (got < 0) fail("read", path);
    close(fd);
}

/* Every line after the title is a name. */
static void read_list(const char *path, int folder) {
    char *text = read_whole(path);
    char *line = strchr(text, '\n');
    while (line && *++line) {
        char *end = strchr(line, '\r');
        if (!end) break;
        add_name(line, (size_t)(end - line), folder);
        line = strchr(end + 1, '\n');
    }
}

static int by_text(const void *a, const void *b) {
    return strcmp(((const struct name *)a)->text, ((const struct name *)b)->text);
}

static void write_durably(int out_dir, const char *name, const char *data, size_t size) {
    char hidden[64];
    snprintf(hidden, sizeof hidden, ".%s.new", name);
    int fd = openat(out_dir, hidden, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size || fsync(fd) != 0 || close(fd) != 0)
        fail("write", hidden);
    if (renameat(out_dir, hidden, out_dir, name) != 0) fail("rename", hidden);
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: limit_floor OUT_DIR FMS FOLDER... -- LIST_FILE...\n");
        return 1;
    }
    int arg = 3, folder = 0;
    for (; arg < argc && strcmp(argv[arg], "--") != 0; arg++) list_folder(argv[arg], ++folder);
    int folders = folder;
    for (arg++; arg < argc; arg++) read_list(argv[arg], ++folder);

    qsort(names, name_count, sizeof *names, by_text);

    read_through(argv[2]);

    char *index = malloc(18 * name_count);
    for (size_t i = 0; i < name_count; i++) {
        char *line = index + 18 * i;
        size_t length = strlen(names[i].text);
        memcpy(line, names[i].text, length);
        memset(line + length, ' ', 12 - (length < 12 ? length : 12));
        unsigned folder = names[i].folder;
        for (int digit = 15; digit >= 12; digit--, folder /= 10) line[digit] = (char)('0' + folder % 10);
        line[16] = '\r';
        line[17] = '\n';
    }
    char *dirs = malloc(80 * (size_t)folders + 1);
    size_t dirs_size = 0;
    for (int i = 3; i < 3 + folders; i++)
        dirs_size += (size_t)snprintf(dirs + dirs_size, 81, "%.76s\r\n", argv[i]);
    char tabs[72];
    memset(tabs, 0, sizeof tabs);

    int out_dir = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (out_dir < 0) fail("open", argv[1]);
    write_durably(out_dir, "FLOOR.IDX", index, 18 * name_count);
    write_durably(out_dir, "FLOOR.DIR", dirs, dirs_size);
    write_durably(out_dir, "FLOOR.TAB", tabs, sizeof tabs);
    if (fsync(out_dir) != 0) fail("sync", argv[1]);
    return 0;
}
