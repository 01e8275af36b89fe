// A qemu-user plugin that counts the guest instructions each thread executes between two entries
// of one function: the instructions of one main-loop frame when the function is timer_wait, of
// one mixed buffer when it is audio_mix. Built for the host, not the guest:
//
//   g++ -shared -fPIC -O2 -o qemu_count.so bench/qemu_count.cpp
//   qemu-arm -plugin ./qemu_count.so,function=_Z10timer_waitv,out=counts.txt PROGRAM
//
// `function` is the symbol as the program's symbol table has it (mangled). qemu knows the
// program's symbols, and a function is entered before any other part of it runs, so the first
// block translated within the symbol starts at its entry. Each line of `out` is a thread's number
// and the instructions since its previous entry of the function (the first entry of a thread counts
// from the thread's start).
//
// The plugin API is qemu's C interface (qemu-plugin.h, API version 1 in qemu 7.2); Debian ships
// qemu with plugin support but not the header, so the few declarations used are repeated here.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void *userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb *tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void *userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
const char *qemu_plugin_insn_symbol(const struct qemu_plugin_insn *insn);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
__attribute__((visibility("default"))) int
qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv);
}

const int qemu_plugin_version = 1;

namespace {

const char *function; // the function's symbol
uint64_t entry;       // its address in the running program, once known
bool located;
FILE *out;

// Per thread (qemu-user gives each thread a CPU of its own): instructions executed so far and at
// the last entry of the function. Threads are few; the table grows under the lock.
std::mutex lock;
std::vector<uint64_t> executed, at_mark;

uint64_t &slot(std::vector<uint64_t> &v, unsigned vcpu) {
    if (vcpu >= v.size())
        v.resize(vcpu + 1);
    return v[vcpu];
}

void count(unsigned vcpu, void *insns) {
    std::lock_guard<std::mutex> hold(lock);
    slot(executed, vcpu) += reinterpret_cast<uintptr_t>(insns);
}

// Runs before the block's own instructions are counted: the interval ends just before the entry.
void count_at_mark(unsigned vcpu, void *insns) {
    std::lock_guard<std::mutex> hold(lock);
    uint64_t &now = slot(executed, vcpu), &last = slot(at_mark, vcpu);
    std::fprintf(out, "%u %" PRIu64 "\n", vcpu, now - last);
    last = now;
    now += reinterpret_cast<uintptr_t>(insns);
}

void translated(qemu_plugin_id_t, struct qemu_plugin_tb *tb) {
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (!located && n > 0) {
        const char *symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
        if (symbol && std::strcmp(symbol, function) == 0) {
            entry = qemu_plugin_tb_vaddr(tb);
            located = true;
        }
    }
    void *insns = reinterpret_cast<void *>(uintptr_t(n));
    const bool at = located && qemu_plugin_tb_vaddr(tb) == entry;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, at ? count_at_mark : count, QEMU_PLUGIN_CB_NO_REGS,
                                         insns);
}

void finished(qemu_plugin_id_t, void *) {
    std::fclose(out);
}

bool parse(const char *arg, const char *name, const char **value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = arg + n + 1;
    return true;
}

} // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *, int argc, char **argv) {
    const char *path = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char *v;
        if (parse(argv[i], "function", &v))
            function = v;
        else if (parse(argv[i], "out", &v))
            path = v;
    }
    if (!function || !path) {
        std::fprintf(stderr, "qemu_count: needs function=SYMBOL,out=FILE\n");
        return -1;
    }
    out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, nullptr);
    return 0;
}
