/* The contract floor's run, called by its main() once the code page is
 * loaded: `upper_case` maps each byte of the page to its upper case. */
#ifndef CONTRACT_FLOOR_H
#define CONTRACT_FLOOR_H
#ifdef __cplusplus
extern "C" {
#endif
int contract_floor_run(int argc, char **argv, const unsigned char *upper_case);
#ifdef __cplusplus
}
#endif
#endif
