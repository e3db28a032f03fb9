// One include for the whole function library.
#pragma once
// The function library as one unit: globals, messages, cipher, MD5, text, validation,
// dates and numbers, system and file routines, enumerations.
#include "Framework/functions/FuncoesCripto.h"
#include "Framework/functions/FuncoesDatas.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMD5.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "Framework/functions/FuncoesSistema.h"
#include "Framework/functions/FuncoesTexto.h"
#include "Framework/functions/FuncoesValidacao.h"
#include "Framework/functions/ZEQDados.h"
