# Places the precompiled header made by kv_pch (KvPch.cmake): OUT (the header), OUT.gch and last
# OUT.gch.sum, the digest of the header's preprocessed text. OBJECTS holds the two objects of the
# making target, separated by "|": kvpch_gch.cxx's (the .gch) and kvpch_text.cxx's (the text).
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object ${objects})
  if(object MATCHES "_gch\\.cxx\\.obj$")
    set(gch ${object})
  elseif(object MATCHES "_text\\.cxx\\.obj$")
    set(text ${object})
  endif()
endforeach()
if(NOT gch OR NOT text)
  message(FATAL_ERROR "KvPchPlace: no precompiled header or text among ${OBJECTS}")
endif()
# The old digest goes first: the cache must never read it beside a new .gch.
file(REMOVE ${OUT}.gch.sum)
configure_file(${HEADER} ${OUT} COPYONLY)
file(COPY_FILE ${gch} ${OUT}.gch)
file(SHA256 ${text} digest)
file(WRITE ${OUT}.gch.sum "${digest}\n")
