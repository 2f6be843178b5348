/* The baseline for the instruction count: a C program that does nothing. */
int main(void) {
    return 0;
}
