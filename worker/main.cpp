// orvan-worker: one piece of folder work per process, spoken to over standard input and output.

#include "worker/platform_client.h"

int main(int argc, char** argv) { return orvan::worker::worker_main(argc, argv, orvan::worker::production_services()); }
