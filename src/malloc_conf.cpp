// Options jemalloc reads when the program starts (the MALLOC_CONF environment variable still
// adds to them). A run allocates and frees millions of small records in bursts: larger
// per-thread caches, emptied less often, send fewer of them back to the shared bins and fetch
// fewer again (1.5% fewer instructions in a warm run, 0.01-0.02 s).
extern "C" {
// The name and the type are those jemalloc looks for.
extern const char* const malloc_conf =
    "tcache_gc_incr_bytes:1048576,lg_tcache_nslots_mul:2,tcache_nslots_small_max:2000";
}
