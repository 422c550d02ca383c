# cmake -DIMPLIB=lib.a -DOUT=lib_delay.a -DNM=nm -DDLLTOOL=dlltool -DOBJCOPY=objcopy -DAR=ar -DCC=gcc
#       -P KvDelayLib.cmake
# Writes the delay-load library of one system library from its import library (see KvDelayImport.cmake):
# the library's name as the import library gives it and every function it imports.
#
# dlltool's stubs (binutils 2.40) keep the four argument registers of the integer class across the
# loader but not xmm0-xmm3: the first call into a function that takes a double (VarBstrFromDate ...)
# would reach it with the argument lost. The library's shared stub is replaced by one that keeps them.
execute_process(COMMAND ${DLLTOOL} --identify ${IMPLIB} OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed)
if(failed OR dll STREQUAL "" OR dll MATCHES "\n")
  message(FATAL_ERROR "${IMPLIB} does not name exactly one library")
endif()
execute_process(COMMAND ${NM} ${IMPLIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list the symbols of ${IMPLIB}")
endif()
string(REGEX MATCHALL "[ \t]I __imp_[^\r\n]+" imports "${symbols}")
set(names "")
foreach(line ${imports})
  string(REGEX REPLACE "^[ \t]I __imp_" "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
string(REPLACE ";" "\n" names "${names}")

# Relative names in a folder of their own: dlltool names its symbols after the output path, and the
# modules must not depend on where the build folder lies.
get_filename_component(dir ${OUT} DIRECTORY)
get_filename_component(lib ${OUT} NAME)
string(MAKE_C_IDENTIFIER ${lib} stem)
set(work ${dir}/${stem}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/${stem}.def "LIBRARY ${dll}\nEXPORTS\n${names}\n")
execute_process(COMMAND ${DLLTOOL} --input-def ${stem}.def --output-delaylib ${lib} --dllname ${dll}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dlltool could not write ${lib}")
endif()

set(head ${stem}_h.o)
execute_process(COMMAND ${AR} x ${lib} ${head} WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
if(failed OR NOT EXISTS ${work}/${head})
  message(FATAL_ERROR "${lib} has no member ${head}")
endif()
execute_process(COMMAND ${OBJCOPY} --redefine-sym __tailMerge_${stem}=__tailMerge_${stem}_unused ${head}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot rename the shared stub of ${lib}")
endif()
# The stub: the four integer and the four floating-point argument registers kept across the loader
# (__delayLoadHelper2 returns the function's address, the stub then jumps to it). Entered by a jump
# from the function's own stub, so the stack is 8 bytes off its 16-byte alignment.
file(WRITE ${work}/${stem}_merge.s "\
    .text
    .globl __tailMerge_${stem}
    .def __tailMerge_${stem}; .scl 2; .type 32; .endef
    .seh_proc __tailMerge_${stem}
__tailMerge_${stem}:
    subq $0x88, %rsp
    .seh_stackalloc 0x88
    .seh_endprologue
    movq %rcx, 0x60(%rsp)
    movq %rdx, 0x68(%rsp)
    movq %r8, 0x70(%rsp)
    movq %r9, 0x78(%rsp)
    movdqa %xmm0, 0x20(%rsp)
    movdqa %xmm1, 0x30(%rsp)
    movdqa %xmm2, 0x40(%rsp)
    movdqa %xmm3, 0x50(%rsp)
    movq %rax, %rdx
    leaq __DELAY_IMPORT_DESCRIPTOR_${stem}(%rip), %rcx
    call __delayLoadHelper2
    movdqa 0x20(%rsp), %xmm0
    movdqa 0x30(%rsp), %xmm1
    movdqa 0x40(%rsp), %xmm2
    movdqa 0x50(%rsp), %xmm3
    movq 0x60(%rsp), %rcx
    movq 0x68(%rsp), %rdx
    movq 0x70(%rsp), %r8
    movq 0x78(%rsp), %r9
    addq $0x88, %rsp
    jmp *%rax
    .seh_endproc
")
execute_process(COMMAND ${CC} -c ${stem}_merge.s -o ${stem}_merge.o WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot assemble the shared stub of ${lib}")
endif()
execute_process(COMMAND ${AR} rD ${lib} ${head} ${stem}_merge.o WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write the shared stub into ${lib}")
endif()
file(COPY_FILE ${work}/${lib} ${OUT})
file(REMOVE_RECURSE ${work})
