// The player library is loaded when the first player is created, not at program start: it pulls
// in well over a hundred shared libraries (codecs, video output, scripting) that would otherwise
// be mapped and initialised before the start page could appear. These definitions stand in for
// the client API functions the program uses and forward to the library's own.
#include <mpv/client.h>
#include <mpv/render.h>

#include <QtGlobal>

#include <dlfcn.h>

namespace {

// Opens the library on first use and keeps the handle for the life of the process; every forwarded
// function resolves its symbol against it. Names are tried from the highest soname down to the
// unversioned link.
void* playerLibrary()
{
    // A function-local static is initialised once, even under concurrent first calls, so the
    // library is never opened twice.
    static void* const handle = [] {
        for (const char* name : {"libmpv.so.2", "libmpv.so.1", "libmpv.so"}) {
            // RTLD_NOW resolves the library's own references at load time, so an incomplete
            // installation fails here rather than partway through playback. RTLD_LOCAL keeps its
            // symbols out of the global scope, so they are reached only through dlsym on this
            // handle.
            if (void* loaded = dlopen(name, RTLD_NOW | RTLD_LOCAL))
                return loaded;
        }
        // dlerror reports only the last failed attempt. qFatal aborts, so the return below exists
        // only to give the lambda its return type.
        qFatal("The player library (libmpv) could not be loaded: %s", dlerror());
        return static_cast<void*>(nullptr);
    }();
    return handle;
}

// Looks a symbol up in the loaded library and casts it to the caller's function-pointer type. If
// the library was built without that function, the program ends at once instead of later calling a
// null pointer.
template <typename Function> Function resolve(const char* name)
{
    void* symbol = dlsym(playerLibrary(), name);
    if (!symbol)
        qFatal("The player library lacks %s", name);
    // Converting dlsym's object pointer to a function pointer is what POSIX requires dlsym results
    // to support.
    return reinterpret_cast<Function>(symbol);
}

} // namespace

// Defines a function with mpv's exact name and signature, so the program's calls link to it
// instead of the library. Its resolved pointer lives in its own static, so the lookup, and with it
// the library load, happens on the first call; later calls jump straight to the real function.
// Parameters is the parenthesised list with types and arguments the same names without them, e.g.
// (ctx, name) for (mpv_handle* ctx, const char* name). For void functions, returning a call to a
// void function is valid C++.
#define MIRAVELA_FORWARD(Result, name, Parameters, arguments)                                                \
    Result name Parameters                                                                                   \
    {                                                                                                        \
        static const auto real = resolve<Result(*) Parameters>(#name);                                       \
        return real arguments;                                                                               \
    }

extern "C" {
// C linkage gives these definitions the unmangled names the mpv headers declare, so they satisfy
// the calls made elsewhere without linking to the library at build time.
MIRAVELA_FORWARD(unsigned long, mpv_client_api_version, (void), ())
MIRAVELA_FORWARD(const char*, mpv_error_string, (int error), (error))
MIRAVELA_FORWARD(void, mpv_free, (void* data), (data))
MIRAVELA_FORWARD(const char*, mpv_client_name, (mpv_handle * ctx), (ctx))
MIRAVELA_FORWARD(mpv_handle*, mpv_create, (void), ())
MIRAVELA_FORWARD(int, mpv_initialize, (mpv_handle * ctx), (ctx))
MIRAVELA_FORWARD(void, mpv_terminate_destroy, (mpv_handle * ctx), (ctx))
MIRAVELA_FORWARD(int64_t, mpv_get_time_us, (mpv_handle * ctx), (ctx))
MIRAVELA_FORWARD(void, mpv_free_node_contents, (mpv_node * node), (node))
MIRAVELA_FORWARD(int, mpv_set_option, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                 (ctx, name, format, data))
MIRAVELA_FORWARD(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
                 (ctx, name, data))
MIRAVELA_FORWARD(int, mpv_command_node, (mpv_handle * ctx, mpv_node* args, mpv_node* result),
                 (ctx, args, result))
MIRAVELA_FORWARD(int, mpv_command_string, (mpv_handle * ctx, const char* args), (ctx, args))
MIRAVELA_FORWARD(int, mpv_command_node_async, (mpv_handle * ctx, uint64_t reply_userdata, mpv_node* args),
                 (ctx, reply_userdata, args))
MIRAVELA_FORWARD(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                 (ctx, name, format, data))
MIRAVELA_FORWARD(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),
                 (ctx, name, data))
MIRAVELA_FORWARD(int, mpv_set_property_async,
                 (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data),
                 (ctx, reply_userdata, name, format, data))
MIRAVELA_FORWARD(int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                 (ctx, name, format, data))
MIRAVELA_FORWARD(char*, mpv_get_property_string, (mpv_handle * ctx, const char* name), (ctx, name))
MIRAVELA_FORWARD(int, mpv_get_property_async,
                 (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format),
                 (ctx, reply_userdata, name, format))
MIRAVELA_FORWARD(int, mpv_observe_property,
                 (mpv_handle * mpv, uint64_t reply_userdata, const char* name, mpv_format format),
                 (mpv, reply_userdata, name, format))
MIRAVELA_FORWARD(int, mpv_unobserve_property, (mpv_handle * mpv, uint64_t registered_reply_userdata),
                 (mpv, registered_reply_userdata))
MIRAVELA_FORWARD(int, mpv_request_log_messages, (mpv_handle * ctx, const char* min_level), (ctx, min_level))
MIRAVELA_FORWARD(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout))
MIRAVELA_FORWARD(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d),
                 (ctx, cb, d))
MIRAVELA_FORWARD(int, mpv_hook_add,
                 (mpv_handle * ctx, uint64_t reply_userdata, const char* name, int priority),
                 (ctx, reply_userdata, name, priority))
MIRAVELA_FORWARD(int, mpv_hook_continue, (mpv_handle * ctx, uint64_t id), (ctx, id))
MIRAVELA_FORWARD(int, mpv_render_context_create,
                 (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params), (res, mpv, params))
MIRAVELA_FORWARD(void, mpv_render_context_set_update_callback,
                 (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),
                 (ctx, callback, callback_ctx))
MIRAVELA_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx))
MIRAVELA_FORWARD(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params),
                 (ctx, params))
MIRAVELA_FORWARD(void, mpv_render_context_report_swap, (mpv_render_context * ctx), (ctx))
MIRAVELA_FORWARD(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx))
}
